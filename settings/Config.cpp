/*
 * Holds the program settings in memory and moves them to and from one INI file through tables of
 * keys. Init reads the file once with LoadFrom. LoadFrom first clears every list and value, then
 * fills device types, external commands, line types, the plain sections, the maps-server keys and
 * the map history, in that order; SaveTo writes them in the same order. SaveConfig renders memory
 * into a fresh file object and compares it with the rendering kept in held to tell subscribers
 * what changed. It writes only when the file was read and was readable, and Destroy stops any
 * further writing until the next Init.
 */
#include "Config.h"
#include "DebugUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"

#include "AppearanceUnit.h"
#include "ErrorsUnit.h"
#include "SettingsNotice.h"
#include "ExternalCommandUnit.h"
#include "GroupUnit.h"
#include "IniKeyTable.h"
#include "LineTypeUnit.h"
#include "LockUnit.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "ProductUnit.h"
#include "RecentUnit.h"
#include "SysUnit.h"

#include <QFileInfo>

#include <climits>
#include <optional>

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kMapsServer = QStringLiteral("MapsServer");

// The single settings record behind Values(). LoadFrom assigns a default record into it before
// reading.
TConfigValues values;
// Set by versionKey during a read: true when the file's Version differs from this program's.
bool versionChanged = false;
// Set by Init when the file could not be read. While it is true, SaveConfig never overwrites the
// file, so the unreadable content is kept.
bool loadFailed = false;
// Until the file was read, what memory holds are defaults: writing them
// would replace every type and setting the user has. A run that ends before
// the read (a command-line mode, a stop during start-up) and a save after
// the close freed the lists both find this false.
bool loaded = false;
// The "MapsServer" keys as read, written back while no handler is installed.
std::vector<TIniEntry> mapsServerKeys;
// The file as memory held it at the read or the last save: what a save
// changed is told against it.
std::optional<TMyIniFile> held;

using namespace IniKeyTable;

// Replaces every occurrence: "WorsStation (small)" becomes "WorkStation (small)", and text without
// the misspelling comes back unchanged.
QString repairWorkStation(QString text)
{
    text.replace(QStringLiteral("WorsStation"), QStringLiteral("WorkStation"));
    return text;
}

// Files of older versions spell the key "PoolMode"; it wins when present.
const TOwnKey<TGroup> pollModeKey = {
    [](const TMyIniFile &ini, const QString &key, TGroup &g) {
        const QString legacy = QStringLiteral("PoolMode");
        // Stored as an integer; a byte keeps the low 8 bits, as it always did.
        g.PollMode = quint8(ini.ReadInteger(ini.ValueExists(legacy) ? legacy : key, g.PollMode));
    },
    [](TMyIniFile &ini, const QString &key, const TGroup &g) { ini.WriteInteger(key, g.PollMode); },
};

const TOwnKey<TGroup> pluginKey = {
    [](const TMyIniFile &ini, const QString &key, TGroup &g) {
        // An empty or missing key leaves the group's plug-in as the new group had it.
        const QString plugin = ini.ReadString(key, QString());
        if (plugin.isEmpty())
            return;
        // FindPlugin may be unset; then every name counts as unknown and is kept as PluginFile.
        const TFindPluginFunc &find = GroupUnit::FindPlugin();
        IPluginInfo *info = find ? find(plugin) : nullptr;
        g.SetPlugin(info);
        // An unknown plug-in keeps its name: the type probes with the
        // built-in probe meanwhile and the choice survives the next save.
        if (!info)
            g.PluginFile = plugin;
    },
    [](TMyIniFile &ini, const QString &key, const TGroup &g) {
        ini.WriteStringDef(key, g.PluginFileName(), QString());
    },
};

// "Device<n>"
const TKey<TGroup> groupKeys[] = {
    {"ID", &TGroup::ID},
    {"Name", &TGroup::Name},
    {"Right", &TGroup::Right, TWrite::UnlessDefault},
    {"MapFile", &TGroup::MapFile, TWrite::UnlessDefault},
    {"PollMode", pollModeKey},
    {"Plugin", pluginKey},
    {"Scan", &TGroup::Scan, TWrite::UnlessDefault},
    {"ShowHints", &TGroup::ShowHints, TWrite::UnlessDefault},
    {"UseInInventoryControl", &TGroup::UseInInventoryControl, TWrite::UnlessDefault},
    {"MainImage", &TGroup::MainImage},
    {"PingImage", &TGroup::PingImage},
    {"ExtCmd", &TGroup::ExtCmd, TWrite::UnlessDefault},
};

// Reads Device0, Device1 and so on up to the first missing number. With Device0, Device1 and
// Device3 present, only the first two are read.
void loadGroups(TMyIniFile &ini)
{
    TGroups &groups = GroupUnit::Groups();
    for (int n = 0;; ++n) {
        const QString section = QStringLiteral("Device") + QString::number(n);
        if (!ini.OpenSection(section))
            break;
        auto group = std::make_unique<TGroup>();
        TGroup &g = *group;
        // A missing ID takes the next free one, a missing name the section's.
        g.ID = groups.NextGroupID;
        g.Name = section;
        ReadKeys(ini, groupKeys, g);
        groups.NoteID(g.ID);
        // g still refers to the group after the move, because the unique_ptr hands on the object
        // itself. The repairs below therefore change the stored group.
        groups.Add(std::move(group));
        // A misspelling of older versions, in the name and the picture names.
        g.Name = repairWorkStation(g.Name);
        g.SetMainImageFileName(repairWorkStation(g.MainImage));
        g.SetPingImageFileName(repairWorkStation(g.PingImage));
    }
    // Sorted once, after all sections are in; saveGroups writes the groups in this order.
    groups.Sort();
}

// Sections are renumbered from Device0 in list order, so gaps and other numbers from the read file
// do not survive a save.
void saveGroups(TMyIniFile &ini)
{
    const TGroups &groups = GroupUnit::Groups();
    for (int i = 0; i < groups.Count(); ++i) {
        ini.AddSection(QStringLiteral("Device") + QString::number(i));
        WriteKeys(ini, groupKeys, *groups.Get(i));
    }
}

using TValues = TConfigValues;

// Always this program's version; reading notes a file of another one.
const TOwnKey<TValues> versionKey = {
    [](const TMyIniFile &ini, const QString &key, TValues &) {
        // A missing key reads as this program's version, so a file without one does not count as
        // changed.
        versionChanged = ini.ReadString(key, Product::Version) != Product::Version;
    },
    [](TMyIniFile &ini, const QString &key, const TValues &) { ini.WriteString(key, Product::Version); },
};

// Colours are read checked: a value that is no colour is reported and the
// record's colour stands.
template <TColor TValues::*F>
const TOwnKey<TValues> colourKey = {
    [](const TMyIniFile &ini, const QString &key, TValues &v) { v.*F = ReadColorChecked(ini, key, v.*F); },
    [](TMyIniFile &ini, const QString &key, const TValues &v) { ini.WriteColor(key, v.*F); },
};

// "Config", after the default map appearance.
const TKey<TValues> configKeys[] = {
    {"MapFile", TFileNameField{&TValues::MapFile}},
    {"PrevMapFile", TFileNameField{&TValues::PrevMapFile}, TWrite::UnlessDefault},
    {"LastCfgPage", &TValues::LastCfgPage, TWrite::Always, {0, 12, 2}},
    {"PingPeriod", &TValues::PingPeriod, TWrite::Always, {kMinPingPeriod, kMaxPingPeriod, kMinPingPeriod, true}},
    {"PingTimeOut", &TValues::PingTimeOut, TWrite::Always, {kMinPingTimeOutS, kMaxPingTimeOutS, kMinPingTimeOutS, true}},
    {"EasyPingMode", &TValues::EasyPingMode},
    {"EcomonyPingMode", &TValues::EcomonyPingMode, TWrite::UnlessDefault},
    {"LineColor", colourKey<&TValues::LineColor>},
    {"LineStyle", &TValues::LineStyle},
    {"LineThickness", &TValues::LineThickness},
    {"LineTypeID", &TValues::LineTypeID},
    {"OnDoubleClickAction", &TValues::OnDoubleClickAction},
    {"Language", &TValues::Language},
    {"HintShortCuts", &TValues::HintShortCuts},
    {"FlatToolBar", &TValues::FlatToolBar},
    {"ToolBarHints", &TValues::ToolBarHints},
    {"LaunchOnStartup", &TValues::LaunchOnStartup},
    {"AllowOnlyOneCopy", &TValues::AllowOnlyOneCopy},
    {"LaunchAsMinimized", &TValues::LaunchAsMinimized},
    {"ShowTrayIcon", &TValues::ShowTrayIcon},
    {"MinimizeInTray", &TValues::MinimizeInTray},
    {"MinimizeByESC", &TValues::MinimizeByESC},
    {"MinimizeOnClose", &TValues::MinimizeOnClose},
    {"CheckNewVersion", &TValues::CheckNewVersion},
    {"HotKey", &TValues::HotKey},
    {"Version", versionKey},
    {"LinkLines", &TValues::LinkLines},
    {"ArrangeByLabels", &TValues::ArrangeByLabels},
    {"HintPause", &TValues::HintPause},
    {"TextToFind", &TValues::TextToFind},
    {"DemoAsked", &TValues::DemoAsked},
    {"EditMode", &TValues::EditMode},
    {"MenuForExtCmds", &TValues::MenuForExtCmds},
};

// "MapInfo", after the window placement.
const TKey<TValues> mapInfoKeys[] = {
    {"bOnlySelected", &TValues::bOnlySelected},
};

// BitmapFileName and UpdateDesktop here are the settings the wallpaper refresher uses after an
// automatic BMP export.
const TKey<TValues> exportKeys[] = {
    {"ExportToBitmap", &TValues::ExportToBitmap},
    {"BitmapFileName", TFileNameField{&TValues::BitmapFileName}},
    {"UpdateDesktop", &TValues::UpdateDesktop},
    {"ExportToGif", &TValues::ExportToGif},
    {"GifFileName", TFileNameField{&TValues::GifFileName}},
    {"ExportBackground", &TValues::ExportBackground},
};

const TKey<TValues> wizardKeys[] = {
    {"WizardUseTimeOut", &TValues::WizardUseTimeOut},
    {"WizardTimeOut", &TValues::WizardTimeOut},
    {"WizardRange", &TValues::WizardRange},
};

// The Create Setup wizard presets its boxes from these and stores them back, with the kit name,
// after OK.
const TKey<TValues> createSetupKeys[] = {
    {"General", &TValues::SetupGeneral, TWrite::UnlessDefault},
    {"ToolBar", &TValues::SetupToolBar, TWrite::UnlessDefault},
    {"Notification", &TValues::SetupNotification, TWrite::UnlessDefault},
    {"Sharewick", &TValues::SetupSharewick, TWrite::UnlessDefault},
    {"PortScan", &TValues::SetupPortScan, TWrite::UnlessDefault},
    {"Inventory", &TValues::SetupInventory, TWrite::UnlessDefault},
    {"InventoryFolder", &TValues::SetupInventoryFolder, TWrite::UnlessDefault},
    {"DistribFileName", TFileNameField{&TValues::DistribFileName}},
};

// The Orientation key holds the PrintLandscape flag. LinesColor is read checked, like LineColor in
// Config.
const TKey<TValues> printKeys[] = {
    {"Orientation", &TValues::PrintLandscape, TWrite::UnlessDefault},
    {"Horizontal", &TValues::PrintHorizontal},
    {"Vertical", &TValues::PrintVertical},
    {"PrintBackGround", &TValues::PrintBackGround, TWrite::UnlessDefault},
    {"PrintAddresses", &TValues::PrintAddresses, TWrite::UnlessDefault},
    {"PrintBorder", &TValues::PrintBorder, TWrite::UnlessDefault},
    {"PrintSelectedAreaOnly", &TValues::PrintSelectedAreaOnly, TWrite::UnlessDefault},
    {"PrintAllLinesInTheSameColor", &TValues::PrintAllLinesInTheSameColor, TWrite::UnlessDefault},
    {"LinesColor", colourKey<&TValues::PrintLinesColor>},
    {"Copies", &TValues::PrintCopies},
    {"Scale", &TValues::PrintScale},
    {"FitToPage", &TValues::PrintFitToPage, TWrite::UnlessDefault},
};

const TKey<TValues> traceRouteKeys[] = {
    {"UpdateTraceRoute", &TValues::UpdateTraceRoute},
    {"TraceRouteUpdatePeriod", &TValues::TraceRouteUpdatePeriod},
    {"LogTraceRoute", &TValues::LogTraceRoute},
    {"TraceRouteLogFile", TFileNameField{&TValues::TraceRouteLogFile}},
    {"ResolveTraceRouteHostNames", &TValues::ResolveTraceRouteHostNames},
};

// Config, Window and MapInfo are read only when their section exists; a missing one leaves the
// defaults LoadFrom set. The appearance is read from the Config section ahead of the keys in that
// same section.
void loadSections(TMyIniFile &ini, TValues &v)
{
    if (ini.OpenSection(kConfig)) {
        AppearanceUnit::DefaultAppearance().Load(ini);
        ReadKeys(ini, configKeys, v);
    }
    if (ini.OpenSection(QStringLiteral("Window")))
        v.Window.Load(ini);
    if (ini.OpenSection(QStringLiteral("MapInfo"))) {
        v.MapInfo.Load(ini);
        ReadKeys(ini, mapInfoKeys, v);
    }
    ReadSection(ini, "Export", exportKeys, v);
    ReadSection(ini, "Wizard", wizardKeys, v);
    ReadSection(ini, "CreateSetup", createSetupKeys, v);
    LockUnit::LoadConfig(ini);
    ReadSection(ini, "Print", printKeys, v);
    ReadSection(ini, "TraceRoute", traceRouteKeys, v);
}

// Config, Window and MapInfo are added whether or not the read file had them, in the order
// loadSections reads them.
void saveSections(TMyIniFile &ini, const TValues &v)
{
    ini.AddSection(kConfig);
    AppearanceUnit::DefaultAppearance().Save(ini);
    WriteKeys(ini, configKeys, v);
    ini.AddSection(QStringLiteral("Window"));
    v.Window.Save(ini);
    ini.AddSection(QStringLiteral("MapInfo"));
    v.MapInfo.Save(ini);
    WriteKeys(ini, mapInfoKeys, v);
    WriteSection(ini, "Export", exportKeys, v);
    WriteSection(ini, "Wizard", wizardKeys, v);
    WriteSection(ini, "CreateSetup", createSetupKeys, v);
    LockUnit::SaveConfig(ini);
    WriteSection(ini, "Print", printKeys, v);
    WriteSection(ini, "TraceRoute", traceRouteKeys, v);
}

// The list is cleared first, so with a handler installed it stays empty and the handler alone
// holds these keys.
void loadMapsServer(TMyIniFile &ini)
{
    mapsServerKeys.clear();
    if (const auto load = Config::MapsServerLoad.Function()) {
        load(ini);
        return;
    }
    if (!ini.OpenSection(kMapsServer))
        return;
    // Kept as the program holds them: "ftp://" passwords in the clear,
    // enciphered again when written.
    mapsServerKeys = ini.Current->Entries;
    for (TIniEntry &e : mapsServerKeys)
        e.Value = DecipherFTPPassword(e.Value);
}

void saveMapsServer(TMyIniFile &ini)
{
    if (const auto save = Config::MapsServerSave.Function()) {
        save(ini);
        return;
    }
    // With nothing read, no MapsServer section is written at all.
    if (mapsServerKeys.empty())
        return;
    ini.AddSection(kMapsServer);
    for (const TIniEntry &e : mapsServerKeys)
        ini.WriteFileName(e.Key, e.Value);
}

// A language whose file is gone cannot be loaded: the built-in one stands.
QString existingLanguage(const QString &name)
{
    // Names with a slash, a backslash or a leading dot are refused, so ../x or sub/x never reach
    // outside the Languages folder. An empty result means the built-in language.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.')))
        return {};
    return QFileInfo::exists(ProgramFolder() + QStringLiteral("Languages/") + name + QStringLiteral(".lng"))
               ? name
               : QString();
}

// The lists Init reads, emptied.
void freeLists()
{
    // NextGroupID restarts at 1, so the next load hands the same IDs to groups that lack one.
    GroupUnit::Groups().Clear();
    GroupUnit::Groups().NextGroupID = 1;
    ExternalCommandUnit::Destroy();
    TLineTypeUnit::Destroy();
    MapsHistoryUnit::Destroy();
    mapsServerKeys.clear();
}

} // namespace

namespace Config {

// The same record for the whole run. References taken from it stay valid across LoadFrom, which
// assigns into it rather than replacing it.
TConfigValues &Values()
{
    return values;
}

bool VersionChanged()
{
    return versionChanged;
}

QString ConfigFileName()
{
    return ExpandProgramPath(QStringLiteral("Quorvel.ini"));
}

void LoadFrom(TMyIniFile &ini)
{
    // Everything is reset before reading, so a second LoadFrom replaces the settings instead of
    // merging into them.
    freeLists();
    values = TConfigValues();
    versionChanged = false;
    AppearanceUnit::DefaultAppearance() = TAppearance();

    // Groups come first and the map history last; SaveTo follows the same order.
    loadGroups(ini);
    ExternalCommandUnit::Init(ini);
    TLineTypeUnit::Init(ini);
    loadSections(ini, values);
    loadMapsServer(ini);
    MapsHistoryUnit::MapsHistory().LoadConfig(ini);

    // Checked after the read: a language whose file is missing is cleared here, and a file without
    // Device sections gets the standard types.
    values.Language = existingLanguage(values.Language);
    if (GroupUnit::Groups().Count() == 0)
        AddStdGroups();
}

void SaveTo(TMyIniFile &ini)
{
    saveGroups(ini);
    ExternalCommandUnit::SaveConfig(ini);
    TLineTypeUnit::SaveConfig(ini);
    saveSections(ini, values);
    saveMapsServer(ini);
    MapsHistoryUnit::MapsHistory().SaveConfig(ini);
}

QString ConfiguredLanguage()
{
    TMyIniFile ini(ConfigFileName());
    // Reads only the language, without LoadFrom or any change to memory. An unreadable file, a
    // missing Config section and a missing language file all give an empty name.
    if (!ini.LoadOnDemand() || !ini.OpenSection(QStringLiteral("Config")))
        return {};
    return existingLanguage(ini.ReadString(QStringLiteral("Language"), QString()));
}

bool Init()
{
    Trace("C.IInit");
    TMyIniFile ini(ConfigFileName());
    ini.Load();
    // Only the Unreadable state counts as failed; any other state loads normally.
    loadFailed = ini.LoadState() == TMyIniFile::TLoadState::Unreadable;
    if (loadFailed)
        AddError(Fmt(Msg(QStringLiteral("SettingsUnreadable")), DisplayFileName(ini.FileName), ini.ErrorText()));
    // Loading runs even after a failure, so memory is reset and filled from whatever ini holds
    // while the file itself stays untouched.
    LoadFrom(ini);
    loaded = true;
    // held starts as memory rendered into a nameless file, so the first SaveConfig reports only
    // what changed since start-up.
    held.emplace(QString());
    SaveTo(*held);
    return !loadFailed;
}

namespace {

TMyIniFile rendered(const QString &fileName)
{
    TMyIniFile ini(fileName);
    // Errors found while writing go to the error list.
    ini.OnError = [](const QString &text) { AddError(text); };
    // The lock verifier and "ftp://" names are in it: owner-only, whatever
    // mode an existing file had.
    ini.OwnerOnly = true;
    SaveTo(ini);
    return ini;
}

} // namespace

bool SaveConfig()
{
    bool saved = false;
    // Everything is reported when nothing could be compared: before Init, after Destroy, or
    // without a held rendering.
    TSettingsChanges changes = TSettingsChanges::Everything();
    if (loaded) {
        // BeforeSave runs before rendering, so whatever it puts into memory is part of this save.
        if (const auto before = BeforeSave.Function())
            before();
        TMyIniFile ini = rendered(ConfigFileName());
        if (held)
            changes = TSettingsChanges::Between(*held, ini);
        // An unreadable file is never overwritten, and the refusal is reported on each attempt.
        if (loadFailed)
            AddError(Fmt(Msg(QStringLiteral("SettingsNotOverwritten")), DisplayFileName(ini.FileName)));
        else
            saved = ini.Save(false);
        // held takes the new rendering even when it was not written, so the next save reports
        // changes against memory rather than against the file.
        held = std::move(ini);
    }
    // Whoever follows the settings hears of every save, whoever made it;
    // the values in memory are the new ones even when the file refused them.
    SettingsNotice::Publish(TSettingsFile::Program, std::move(changes));
    return saved;
}

// Writes memory to another file whether or not the settings were loaded or readable. held is left
// as it was, and no change is published.
bool SaveAs(const QString &fileName)
{
    return rendered(fileName).Save(false);
}

void Destroy()
{
    Trace("C.DDestroy");
    freeLists();
    // From here on, SaveConfig writes nothing until Init runs again.
    loaded = false;
    held.reset();
}

TGroup *AddGroup(const QString &name, const QString &imageBase, quint8 pollMode,
                 const QString &pluginName, bool mapFile)
{
    return GroupUnit::Groups().AddGroup(name, imageBase, pollMode, pluginName, mapFile,
                                        GroupUnit::FindPlugin());
}

void AddStdGroups()
{
    struct Row {
        const char *name;
        const char *image;
        quint8 pollMode;
        bool mapFile;
        const char *plugin;
    };
    // One type per row; the image names are base names. Printer is used by two rows, and only
    // Network, City and Town set mapFile.
    static const Row rows[] = {
        {"Server", "Server", 2, false, ""},
        {"WorkStation", "WorkStation", 2, false, ""},
        {"WorkStation (small)", "WorkStationSmall", 2, false, ""},
        {"Computer", "Computer", 2, false, ""},
        {"Laptop", "Laptop", 2, false, ""},
        {"Internet server", "InternetServer", 2, false, "Connect"},
        {"Mail server", "MailServer", 2, false, "Connect"},
        {"Router", "Router", 2, false, ""},
        {"Terminal server", "TerminalServer", 2, false, ""},
        {"Mini-computer", "MiniComputer", 2, false, ""},
        {"PDA", "PDA", 2, false, ""},
        {"Shared resource", "SharedResource", 2, false, "FolderExist"},
        {"Folder", "Folder", 2, false, "FolderExist"},
        {"Internet shortcut", "InternetShortcut", 2, false, "Connect"},
        {"Hub", "Hub", 1, false, ""},
        {"Bridge", "Bridge", 2, false, ""},
        {"Multiplexer", "Multiplexer", 2, false, ""},
        {"Repeater", "Repeater", 1, false, ""},
        {"Firewall", "Firewall", 1, false, ""},
        {"MainFrame", "MainFrame", 2, false, ""},
        {"Modem", "Modem", 1, false, ""},
        {"Card", "Card", 2, false, ""},
        {"Printer", "Printer", 1, false, ""},
        {"Plotter", "Plotter", 1, false, ""},
        {"Scanner", "Scanner", 1, false, ""},
        {"Fax", "Fax", 1, false, ""},
        {"Telephone", "Telephone", 1, false, ""},
        {"Communication tower", "CommTower", 0, false, ""},
        {"Satellite", "Satellite", 0, false, ""},
        {"Satellite dish", "SatelliteDish", 0, false, ""},
        {"Network", "Network", 2, true, ""},
        {"City", "City", 2, true, ""},
        {"Town", "Town", 2, true, ""},
        {"Switch", "Switch", 1, false, ""},
        {"Fiber Converter", "FiberConverter", 1, false, ""},
        {"Radio Modem", "RadioModem", 1, false, ""},
        {"Network printer", "Printer", 2, false, "FileExist"},
    };
    for (const Row &r : rows)
        AddGroup(QString::fromLatin1(r.name), QString::fromLatin1(r.image), r.pollMode,
                 QString::fromLatin1(r.plugin), r.mapFile);
    // Sorted the same way loadGroups leaves the list.
    GroupUnit::Groups().Sort();
}

// Hooks consulted by loadMapsServer, saveMapsServer and SaveConfig through Function(). With none
// installed, the maps-server keys are kept in mapsServerKeys here and BeforeSave is skipped.
TJoin<void(TMyIniFile &)> MapsServerLoad{"Config::MapsServerLoad", TJoinBy::Core};
TJoin<void(TMyIniFile &)> MapsServerSave{"Config::MapsServerSave", TJoinBy::Core};
TJoin<void()> BeforeSave{"Config::BeforeSave", TJoinBy::Core};

} // namespace Config

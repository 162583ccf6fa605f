#include "Config.h"

#include "AppearanceUnit.h"
#include "ErrorsUnit.h"
#include "ExternalCommandUnit.h"
#include "GroupUnit.h"
#include "LineTypeUnit.h"
#include "LockUnit.h"
#include "MyIniFileUnit.h"
#include "ProductUnit.h"
#include "RecentUnit.h"
#include "SysUnit.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kMapsServer = QStringLiteral("MapsServer");

TConfigValues values;
bool versionChanged = false;
bool loadFailed = false;
Config::TSectionHook mapsServerHook;
std::function<void()> beforeSave;
// The "MapsServer" keys as read, written back while no handler is installed.
std::vector<TIniEntry> mapsServerKeys;

quint8 readByte(const TMyIniFile &ini, const QString &key, quint8 def)
{
    // Stored as an integer; a byte keeps the low 8 bits, as it always did.
    return quint8(ini.ReadInteger(key, def));
}

QString repairWorkStation(QString text)
{
    text.replace(QStringLiteral("WorsStation"), QStringLiteral("WorkStation"));
    return text;
}

void loadGroups(TMyIniFile &ini)
{
    TGroups &groups = GroupUnit::Groups();
    for (int n = 0;; ++n) {
        const QString section = QStringLiteral("Device") + QString::number(n);
        if (!ini.OpenSection(section))
            break;
        auto group = std::make_unique<TGroup>();
        TGroup &g = *group;
        g.ID = ini.ReadInteger(QStringLiteral("ID"), groups.NextGroupID);
        groups.NoteID(g.ID);
        g.Name = ini.ReadString(QStringLiteral("Name"), section);
        g.Right = ini.ReadBool(QStringLiteral("Right"), g.Right);
        g.MapFile = ini.ReadBool(QStringLiteral("MapFile"), g.MapFile);
        // Files of older versions spell the key "PoolMode"; it wins when present.
        if (ini.ValueExists(QStringLiteral("PoolMode")))
            g.PollMode = readByte(ini, QStringLiteral("PoolMode"), g.PollMode);
        else
            g.PollMode = readByte(ini, QStringLiteral("PollMode"), g.PollMode);
        const QString plugin = ini.ReadString(QStringLiteral("Plugin"), QString());
        if (!plugin.isEmpty()) {
            const TFindPluginFunc &find = GroupUnit::FindPlugin();
            IPluginInfo *info = find ? find(plugin) : nullptr;
            g.SetPlugin(info);
            // An unknown plug-in keeps its name: the type probes with the
            // built-in probe meanwhile and the choice survives the next save.
            if (!info)
                g.PluginFile = plugin;
        }
        g.Scan = ini.ReadBool(QStringLiteral("Scan"), g.Scan);
        g.ShowHints = ini.ReadBool(QStringLiteral("ShowHints"), g.ShowHints);
        g.UseInInventoryControl = ini.ReadBool(QStringLiteral("UseInInventoryControl"), g.UseInInventoryControl);
        g.SetMainImageFileName(ini.ReadString(QStringLiteral("MainImage"), QString()));
        g.SetPingImageFileName(ini.ReadString(QStringLiteral("PingImage"), QString()));
        g.ExtCmd = ini.ReadString(QStringLiteral("ExtCmd"), g.ExtCmd);
        groups.Add(std::move(group));
        // A misspelling of older versions, in the name and the picture names.
        g.Name = repairWorkStation(g.Name);
        g.SetMainImageFileName(repairWorkStation(g.MainImage));
        g.SetPingImageFileName(repairWorkStation(g.PingImage));
    }
    groups.Sort();
}

void saveGroups(TMyIniFile &ini)
{
    const TGroups &groups = GroupUnit::Groups();
    for (int i = 0; i < groups.Count(); ++i) {
        const TGroup &g = *groups.Get(i);
        ini.AddSection(QStringLiteral("Device") + QString::number(i));
        ini.WriteInteger(QStringLiteral("ID"), g.ID);
        ini.WriteString(QStringLiteral("Name"), g.Name);
        ini.WriteBoolDef(QStringLiteral("Right"), g.Right, false);
        ini.WriteBoolDef(QStringLiteral("MapFile"), g.MapFile, false);
        ini.WriteInteger(QStringLiteral("PollMode"), g.PollMode);
        ini.WriteStringDef(QStringLiteral("Plugin"), g.PluginFileName(), QString());
        ini.WriteBoolDef(QStringLiteral("Scan"), g.Scan, true);
        ini.WriteBoolDef(QStringLiteral("ShowHints"), g.ShowHints, true);
        ini.WriteBoolDef(QStringLiteral("UseInInventoryControl"), g.UseInInventoryControl, true);
        ini.WriteString(QStringLiteral("MainImage"), g.MainImage);
        ini.WriteString(QStringLiteral("PingImage"), g.PingImage);
        ini.WriteStringDef(QStringLiteral("ExtCmd"), g.ExtCmd, QString());
    }
}

void loadConfigSection(TMyIniFile &ini, TConfigValues &v)
{
    AppearanceUnit::DefaultAppearance().Load(ini);
    v.MapFile = ini.ReadString(QStringLiteral("MapFile"), v.MapFile);
    v.PrevMapFile = ini.ReadString(QStringLiteral("PrevMapFile"), v.PrevMapFile);
    v.LastCfgPage = readByte(ini, QStringLiteral("LastCfgPage"), v.LastCfgPage);
    v.PingPeriod = ini.ReadInteger(QStringLiteral("PingPeriod"), v.PingPeriod);
    v.PingTimeOut = ini.ReadInteger(QStringLiteral("PingTimeOut"), v.PingTimeOut);
    v.EasyPingMode = ini.ReadBool(QStringLiteral("EasyPingMode"), v.EasyPingMode);
    v.EcomonyPingMode = ini.ReadBool(QStringLiteral("EcomonyPingMode"), v.EcomonyPingMode);
    v.LineColor = ReadColorChecked(ini, QStringLiteral("LineColor"), v.LineColor);
    v.LineStyle = ini.ReadInteger(QStringLiteral("LineStyle"), v.LineStyle);
    v.LineThickness = ini.ReadInteger(QStringLiteral("LineThickness"), v.LineThickness);
    v.LineTypeID = ini.ReadInteger(QStringLiteral("LineTypeID"), v.LineTypeID);
    v.OnDoubleClickAction = readByte(ini, QStringLiteral("OnDoubleClickAction"), v.OnDoubleClickAction);
    v.LaunchOnStartup = ini.ReadBool(QStringLiteral("LaunchOnStartup"), v.LaunchOnStartup);
    v.AllowOnlyOneCopy = ini.ReadBool(QStringLiteral("AllowOnlyOneCopy"), v.AllowOnlyOneCopy);
    v.LaunchAsMinimized = ini.ReadBool(QStringLiteral("LaunchAsMinimized"), v.LaunchAsMinimized);
    v.ShowTrayIcon = ini.ReadBool(QStringLiteral("ShowTrayIcon"), v.ShowTrayIcon);
    v.MinimizeInTray = ini.ReadBool(QStringLiteral("MinimizeInTray"), v.MinimizeInTray);
    v.MinimizeByESC = ini.ReadBool(QStringLiteral("MinimizeByESC"), v.MinimizeByESC);
    v.MinimizeOnClose = ini.ReadBool(QStringLiteral("MinimizeOnClose"), v.MinimizeOnClose);
    v.CheckNewVersion = ini.ReadBool(QStringLiteral("CheckNewVersion"), v.CheckNewVersion);
    v.HotKey = TextToShortCut(ini.ReadString(QStringLiteral("HotKey"), ShortCutToText(v.HotKey)));
    v.Language = ini.ReadString(QStringLiteral("Language"), v.Language);
    v.LinkLines = ini.ReadBool(QStringLiteral("LinkLines"), v.LinkLines);
    v.ArrangeByLabels = ini.ReadBool(QStringLiteral("ArrangeByLabels"), v.ArrangeByLabels);
    v.HintPause = ini.ReadInteger(QStringLiteral("HintPause"), v.HintPause);
    v.TextToFind = ini.ReadString(QStringLiteral("TextToFind"), v.TextToFind);
    versionChanged = ini.ReadString(QStringLiteral("Version"), Product::Version) != Product::Version;
    v.FlatToolBar = ini.ReadBool(QStringLiteral("FlatToolBar"), v.FlatToolBar);
    v.HintShortCuts = ini.ReadBool(QStringLiteral("HintShortCuts"), v.HintShortCuts);
    v.ToolBarHints = ini.ReadBool(QStringLiteral("ToolBarHints"), v.ToolBarHints);
    v.DemoAsked = ini.ReadBool(QStringLiteral("DemoAsked"), v.DemoAsked);
    v.EditMode = ini.ReadBool(QStringLiteral("EditMode"), v.EditMode);
    v.MenuForExtCmds = ini.ReadBool(QStringLiteral("MenuForExtCmds"), v.MenuForExtCmds);
}

void saveConfigSection(TMyIniFile &ini, const TConfigValues &v)
{
    ini.AddSection(kConfig);
    AppearanceUnit::DefaultAppearance().Save(ini);
    ini.WriteString(QStringLiteral("MapFile"), v.MapFile);
    ini.WriteStringDef(QStringLiteral("PrevMapFile"), v.PrevMapFile, QString());
    ini.WriteInteger(QStringLiteral("LastCfgPage"), v.LastCfgPage);
    ini.WriteInteger(QStringLiteral("PingPeriod"), v.PingPeriod);
    ini.WriteInteger(QStringLiteral("PingTimeOut"), v.PingTimeOut);
    ini.WriteBool(QStringLiteral("EasyPingMode"), v.EasyPingMode);
    ini.WriteBoolDef(QStringLiteral("EcomonyPingMode"), v.EcomonyPingMode, true);
    ini.WriteColor(QStringLiteral("LineColor"), v.LineColor);
    ini.WriteInteger(QStringLiteral("LineStyle"), v.LineStyle);
    ini.WriteInteger(QStringLiteral("LineThickness"), v.LineThickness);
    ini.WriteInteger(QStringLiteral("LineTypeID"), v.LineTypeID);
    ini.WriteInteger(QStringLiteral("OnDoubleClickAction"), v.OnDoubleClickAction);
    ini.WriteString(QStringLiteral("Language"), v.Language);
    ini.WriteBool(QStringLiteral("HintShortCuts"), v.HintShortCuts);
    ini.WriteBool(QStringLiteral("FlatToolBar"), v.FlatToolBar);
    ini.WriteBool(QStringLiteral("ToolBarHints"), v.ToolBarHints);
    ini.WriteBool(QStringLiteral("LaunchOnStartup"), v.LaunchOnStartup);
    ini.WriteBool(QStringLiteral("AllowOnlyOneCopy"), v.AllowOnlyOneCopy);
    ini.WriteBool(QStringLiteral("LaunchAsMinimized"), v.LaunchAsMinimized);
    ini.WriteBool(QStringLiteral("ShowTrayIcon"), v.ShowTrayIcon);
    ini.WriteBool(QStringLiteral("MinimizeInTray"), v.MinimizeInTray);
    ini.WriteBool(QStringLiteral("MinimizeByESC"), v.MinimizeByESC);
    ini.WriteBool(QStringLiteral("MinimizeOnClose"), v.MinimizeOnClose);
    ini.WriteBool(QStringLiteral("CheckNewVersion"), v.CheckNewVersion);
    ini.WriteString(QStringLiteral("HotKey"), ShortCutToText(v.HotKey));
    ini.WriteString(QStringLiteral("Version"), Product::Version);
    ini.WriteBool(QStringLiteral("LinkLines"), v.LinkLines);
    ini.WriteBool(QStringLiteral("ArrangeByLabels"), v.ArrangeByLabels);
    ini.WriteInteger(QStringLiteral("HintPause"), v.HintPause);
    ini.WriteString(QStringLiteral("TextToFind"), v.TextToFind);
    ini.WriteBool(QStringLiteral("DemoAsked"), v.DemoAsked);
    ini.WriteBool(QStringLiteral("EditMode"), v.EditMode);
    ini.WriteBool(QStringLiteral("MenuForExtCmds"), v.MenuForExtCmds);
}

// A boolean key of a section with its default.
struct TBoolKey {
    const char *key;
    bool TConfigValues::*field;
    bool def;
};
const TBoolKey setupFlags[] = {
    {"General", &TConfigValues::SetupGeneral, true},
    {"ToolBar", &TConfigValues::SetupToolBar, false},
    {"Notification", &TConfigValues::SetupNotification, false},
    {"Sharewick", &TConfigValues::SetupSharewick, false},
    {"PortScan", &TConfigValues::SetupPortScan, false},
    {"Inventory", &TConfigValues::SetupInventory, false},
    {"InventoryFolder", &TConfigValues::SetupInventoryFolder, false},
};

const TBoolKey printFlags[] = {
    {"PrintBackGround", &TConfigValues::PrintBackGround, true},
    {"PrintAddresses", &TConfigValues::PrintAddresses, true},
    {"PrintBorder", &TConfigValues::PrintBorder, true},
    {"PrintSelectedAreaOnly", &TConfigValues::PrintSelectedAreaOnly, false},
    {"PrintAllLinesInTheSameColor", &TConfigValues::PrintAllLinesInTheSameColor, false},
};

void loadSections(TMyIniFile &ini, TConfigValues &v)
{
    if (ini.OpenSection(QStringLiteral("Window")))
        v.Window.Load(ini);
    if (ini.OpenSection(QStringLiteral("MapInfo"))) {
        v.MapInfo.Load(ini);
        v.bOnlySelected = ini.ReadBool(QStringLiteral("bOnlySelected"), v.bOnlySelected);
    }
    if (ini.OpenSection(QStringLiteral("Export"))) {
        v.ExportToBitmap = ini.ReadBool(QStringLiteral("ExportToBitmap"), v.ExportToBitmap);
        v.BitmapFileName = ini.ReadString(QStringLiteral("BitmapFileName"), v.BitmapFileName);
        v.UpdateDesktop = ini.ReadBool(QStringLiteral("UpdateDesktop"), v.UpdateDesktop);
        v.ExportToGif = ini.ReadBool(QStringLiteral("ExportToGif"), v.ExportToGif);
        v.GifFileName = ini.ReadString(QStringLiteral("GifFileName"), v.GifFileName);
        v.ExportBackground = ini.ReadBool(QStringLiteral("ExportBackground"), v.ExportBackground);
    }
    if (ini.OpenSection(QStringLiteral("Wizard"))) {
        v.WizardUseTimeOut = ini.ReadBool(QStringLiteral("WizardUseTimeOut"), v.WizardUseTimeOut);
        v.WizardTimeOut = ini.ReadInteger(QStringLiteral("WizardTimeOut"), v.WizardTimeOut);
        v.WizardRange = ini.ReadString(QStringLiteral("WizardRange"), v.WizardRange);
    }
    if (ini.OpenSection(QStringLiteral("CreateSetup"))) {
        for (const TBoolKey &f : setupFlags)
            v.*f.field = ini.ReadBool(QString::fromLatin1(f.key), v.*f.field);
        v.DistribFileName = ini.ReadString(QStringLiteral("DistribFileName"), v.DistribFileName);
    }
    LockUnit::LoadConfig(ini);
    if (ini.OpenSection(QStringLiteral("Print"))) {
        v.PrintLandscape = ini.ReadBool(QStringLiteral("Orientation"), v.PrintLandscape);
        v.PrintHorizontal = readByte(ini, QStringLiteral("Horizontal"), v.PrintHorizontal);
        v.PrintVertical = readByte(ini, QStringLiteral("Vertical"), v.PrintVertical);
        for (const TBoolKey &f : printFlags)
            v.*f.field = ini.ReadBool(QString::fromLatin1(f.key), v.*f.field);
        v.PrintLinesColor = ReadColorChecked(ini, QStringLiteral("LinesColor"), v.PrintLinesColor);
        v.PrintCopies = ini.ReadInteger(QStringLiteral("Copies"), v.PrintCopies);
        v.PrintScale = ini.ReadInteger(QStringLiteral("Scale"), v.PrintScale);
        v.PrintFitToPage = ini.ReadBool(QStringLiteral("FitToPage"), v.PrintFitToPage);
    }
    if (ini.OpenSection(QStringLiteral("TraceRoute"))) {
        v.UpdateTraceRoute = ini.ReadBool(QStringLiteral("UpdateTraceRoute"), v.UpdateTraceRoute);
        v.TraceRouteUpdatePeriod =
            ini.ReadInteger(QStringLiteral("TraceRouteUpdatePeriod"), v.TraceRouteUpdatePeriod);
        v.LogTraceRoute = ini.ReadBool(QStringLiteral("LogTraceRoute"), v.LogTraceRoute);
        v.TraceRouteLogFile = ini.ReadString(QStringLiteral("TraceRouteLogFile"), v.TraceRouteLogFile);
        v.ResolveTraceRouteHostNames =
            ini.ReadBool(QStringLiteral("ResolveTraceRouteHostNames"), v.ResolveTraceRouteHostNames);
    }
}

void saveSections(TMyIniFile &ini, const TConfigValues &v)
{
    ini.AddSection(QStringLiteral("Window"));
    v.Window.Save(ini);
    ini.AddSection(QStringLiteral("MapInfo"));
    v.MapInfo.Save(ini);
    ini.WriteBool(QStringLiteral("bOnlySelected"), v.bOnlySelected);

    ini.AddSection(QStringLiteral("Export"));
    ini.WriteBool(QStringLiteral("ExportToBitmap"), v.ExportToBitmap);
    ini.WriteString(QStringLiteral("BitmapFileName"), v.BitmapFileName);
    ini.WriteBool(QStringLiteral("UpdateDesktop"), v.UpdateDesktop);
    ini.WriteBool(QStringLiteral("ExportToGif"), v.ExportToGif);
    ini.WriteString(QStringLiteral("GifFileName"), v.GifFileName);
    ini.WriteBool(QStringLiteral("ExportBackground"), v.ExportBackground);

    ini.AddSection(QStringLiteral("Wizard"));
    ini.WriteBool(QStringLiteral("WizardUseTimeOut"), v.WizardUseTimeOut);
    ini.WriteInteger(QStringLiteral("WizardTimeOut"), v.WizardTimeOut);
    ini.WriteString(QStringLiteral("WizardRange"), v.WizardRange);

    ini.AddSection(QStringLiteral("CreateSetup"));
    for (const TBoolKey &f : setupFlags)
        ini.WriteBoolDef(QString::fromLatin1(f.key), v.*f.field, f.def);
    ini.WriteString(QStringLiteral("DistribFileName"), v.DistribFileName);

    LockUnit::SaveConfig(ini);

    ini.AddSection(QStringLiteral("Print"));
    ini.WriteBoolDef(QStringLiteral("Orientation"), v.PrintLandscape, true);
    ini.WriteInteger(QStringLiteral("Horizontal"), v.PrintHorizontal);
    ini.WriteInteger(QStringLiteral("Vertical"), v.PrintVertical);
    for (const TBoolKey &f : printFlags)
        ini.WriteBoolDef(QString::fromLatin1(f.key), v.*f.field, f.def);
    ini.WriteColor(QStringLiteral("LinesColor"), v.PrintLinesColor);
    ini.WriteInteger(QStringLiteral("Copies"), v.PrintCopies);
    ini.WriteInteger(QStringLiteral("Scale"), v.PrintScale);
    ini.WriteBoolDef(QStringLiteral("FitToPage"), v.PrintFitToPage, true);

    ini.AddSection(QStringLiteral("TraceRoute"));
    ini.WriteBool(QStringLiteral("UpdateTraceRoute"), v.UpdateTraceRoute);
    ini.WriteInteger(QStringLiteral("TraceRouteUpdatePeriod"), v.TraceRouteUpdatePeriod);
    ini.WriteBool(QStringLiteral("LogTraceRoute"), v.LogTraceRoute);
    ini.WriteString(QStringLiteral("TraceRouteLogFile"), v.TraceRouteLogFile);
    ini.WriteBool(QStringLiteral("ResolveTraceRouteHostNames"), v.ResolveTraceRouteHostNames);
}

void loadMapsServer(TMyIniFile &ini)
{
    mapsServerKeys.clear();
    if (mapsServerHook.Load) {
        mapsServerHook.Load(ini);
        return;
    }
    if (ini.OpenSection(kMapsServer))
        mapsServerKeys = ini.Current->Entries;
}

void saveMapsServer(TMyIniFile &ini)
{
    if (mapsServerHook.Save) {
        mapsServerHook.Save(ini);
        return;
    }
    if (mapsServerKeys.empty())
        return;
    ini.AddSection(kMapsServer);
    for (const TIniEntry &e : mapsServerKeys)
        ini.WriteString(e.Key, e.Value);
}

// A language whose file is gone cannot be loaded: the built-in one stands.
QString existingLanguage(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.')))
        return {};
    return QFileInfo::exists(ProgramFolder() + QStringLiteral("Languages/") + name + QStringLiteral(".lng"))
               ? name
               : QString();
}

// Creates a missing local file empty and owner-only, so that the save that
// follows (which keeps an existing file's mode) never leaves it readable by
// others. True when the file was created here.
bool createOwnerOnly(const QString &fileName)
{
    if (IsFTPPath(fileName))
        return false;
    const QByteArray path = QFile::encodeName(fileName);
    int fd;
    do
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

namespace Config {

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
    Destroy();
    values = TConfigValues();
    versionChanged = false;
    AppearanceUnit::DefaultAppearance() = TAppearance();

    loadGroups(ini);
    ExternalCommandUnit::Init(ini);
    TLineTypeUnit::Init(ini);
    if (ini.OpenSection(kConfig))
        loadConfigSection(ini, values);
    loadSections(ini, values);
    loadMapsServer(ini);
    MapsHistoryUnit::MapsHistory().LoadConfig(ini);

    if (values.LastCfgPage > 12)
        values.LastCfgPage = 2;
    values.PingPeriod = std::max(values.PingPeriod, 1);
    values.PingTimeOut = std::max(values.PingTimeOut, 1);
    values.Language = existingLanguage(values.Language);
    if (GroupUnit::Groups().Count() == 0)
        AddStdGroups();
}

void SaveTo(TMyIniFile &ini)
{
    saveGroups(ini);
    ExternalCommandUnit::SaveConfig(ini);
    TLineTypeUnit::SaveConfig(ini);
    saveConfigSection(ini, values);
    saveSections(ini, values);
    saveMapsServer(ini);
    MapsHistoryUnit::MapsHistory().SaveConfig(ini);
}

bool Init()
{
    TMyIniFile ini(ConfigFileName());
    ini.Load();
    loadFailed = ini.LoadState() == TMyIniFile::TLoadState::Unreadable;
    if (loadFailed)
        AddError(QStringLiteral("Unable to read the settings file %1; defaults are used and the file is "
                                "left unchanged (%2)")
                     .arg(DisplayFileName(ini.FileName), ini.ErrorText()));
    LoadFrom(ini);
    return !loadFailed;
}

bool SaveConfig()
{
    if (beforeSave)
        beforeSave();
    const QString fileName = ConfigFileName();
    if (loadFailed) {
        AddError(QStringLiteral("The settings file %1 could not be read at start-up and is not overwritten")
                     .arg(DisplayFileName(fileName)));
        return false;
    }
    return SaveAs(fileName);
}

bool SaveAs(const QString &fileName)
{
    TMyIniFile ini(fileName);
    ini.OnError = [](const QString &text) { AddError(text); };
    SaveTo(ini);
    const bool created = createOwnerOnly(fileName);
    const bool ok = ini.Save(false);
    if (!ok && created)
        QFile::remove(fileName);
    return ok;
}

void Destroy()
{
    GroupUnit::Groups().Clear();
    GroupUnit::Groups().NextGroupID = 1;
    ExternalCommandUnit::Destroy();
    TLineTypeUnit::Destroy();
    MapsHistoryUnit::Destroy();
    mapsServerKeys.clear();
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
    GroupUnit::Groups().Sort();
}

void SetMapsServerHook(TSectionHook hook)
{
    mapsServerHook = std::move(hook);
}

void SetBeforeSave(std::function<void()> hook)
{
    beforeSave = std::move(hook);
}

} // namespace Config

/*
 * Keeps the inventory's settings in one main-thread state: the options, the computer and user
 * parameter definitions, the journals, the departments, a read-only flag and a copy of the file as
 * last read or saved. Init and InitFrom clear everything through startState. loadState then reads
 * each section through the key tables, loads the definitions, raises the ID counter past every
 * stored ID, and makes the default definitions when none exist. SaveInventoryConfig builds a whole
 * new file with FillIni, writes it unless read-only, and publishes what changed against the held
 * copy. The group accessors dereference the state, so they need Loaded to be true.
 */
#include "InventoryConfigUnit.h"
#include "DebugUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"

#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "IniKeyTable.h"
#include "InventoryDatabaseUnit.h"
#include "MainThread.h"
#include "MyIniFileUnit.h"
#include "PasswordUnit.h"
#include "SettingsNotice.h"
#include "SortedTextUnit.h"
#include "SysUnit.h"

#include <QDir>
#include <QSysInfo>
#include <memory>
#include <optional>

namespace {

// All the state the unit keeps. The unique_ptrs are null before Init and after Destroy, which is
// what Loaded tests.
struct TConfigState {
    TInventoryOptions Options;
    std::unique_ptr<TICPEditors> ComputerParameters;
    std::unique_ptr<TICPEditors> UserParameters;
    std::unique_ptr<TJournals> Journals;
    std::unique_ptr<TDepartments> Departments;
    // Set by Init when an existing file could not be read. SaveInventoryConfig then skips the
    // write but still updates Held and sends the notice.
    bool ReadOnly = false;
    // The file as memory held it at the read or the last save: what a save
    // changed is told against it.
    std::optional<TMyIniFile> Held;
};
TMainThreadOnly<TConfigState> g_config;

TConfigState &state()
{
    return g_config.Get();
}

// The options of a fresh start, Init's defaults and the "written only when
// different" reference.
TInventoryOptions freshOptions()
{
    // Starts from the member defaults of TInventoryOptions and adds what depends on the home
    // folder at run time: with home /home/u, TXTFile becomes /home/u/Export.txt, and WebFolder
    // copies Folder.
    TInventoryOptions o;
    const QString home = QDir::homePath() + QLatin1Char('/');
    o.TXTFile = home + QStringLiteral("Export.txt");
    o.Folder = home + QStringLiteral("Export");
    o.WebFolder = o.Folder;
    o.SQLFileName = home + QStringLiteral("Export.sql");
    // These defaults stay unless [HistoryFilters] exists, since readOptions replaces the list only
    // inside that section.
    o.HWExceptions = {QStringLiteral("Luwen EasyDisk Driver USB Device"),
                      QStringLiteral("FieTian FlashDisk USB Device"),
                      QStringLiteral("OTi Flash Disk USB Device")};
    return o;
}

using namespace IniKeyTable;

using O = TInventoryOptions;
using F = TInventoryFilters;
// Keys tagged Def are written only when their value differs from the freshOptions reference that
// WriteKeys is given.
constexpr TWrite Def = TWrite::UnlessDefault;

// [Config]; the two address lists follow as sub-sections.
const TKey<O> g_configKeys[] = {
    {"LastInvPage", &O::LastInvPage},
    {"Send", &O::Send},
    {"TimeOut", &O::TimeOut, Def},
    {"SendEMail", &O::SendEMail},
    {"Accept", &O::Accept},
    {"Port", &O::Port, Def},
    {"EditMode", &O::EditMode},
    {"OpenInWord", &O::OpenInWord},
    {"NumberOfEventsToRemember", &O::NumberOfEventsToRemember},
    {"PathToCollectExe", &O::PathToCollectExe},
    {"PossibleProcessorError", &O::PossibleProcessorError, Def},
    {"HotKey", &O::HotKey},
};

// ConnectionString is read here with its password split out; readOptions then deciphers
// ConnectionPassword and joins it back in.
const TKey<O> g_exportKeys[] = {
    {"TXTFile", &O::TXTFile},
    {"Folder", &O::Folder},
    {"WebFolder", &O::WebFolder},
    {"ConnectionString", &O::ConnectionString},
};

// After the placement.
const TKey<O> g_windowKeys[] = {
    {"SplitterPos", &O::SplitterPos},
    {"ICPSplitterPos", &O::ICPSplitterPos},
    {"TabIndex", &O::TabIndex},
    {"ICPTabIndex", &O::ICPTabIndex},
};

const TKey<O> g_schedulerKeys[] = {
    {"bADODatabase", &O::bADODatabase, Def},
    {"bWebSite", &O::bWebSite, Def},
    {"LastDate", &O::LastDate, Def},
};

const TKey<O> g_exportToSQLKeys[] = {
    {"FileName", &O::SQLFileName},
    {"DateTimeFormat", &O::DateTimeFormat},
    {"CustomDateTimeFormat", &O::CustomDateTimeFormat},
    {"CommandsSeparator", &O::CommandsSeparator},
    {"CustomCommandsSeparator", &O::CustomCommandsSeparator},
};

const TKey<O> g_collectionControlKeys[] = {
    {"OlderThanDays", &O::OlderThanDays},
};

// Before the classes' collect flags.
const std::vector<TKey<F>> g_filterKeys = [] {
    // Built once, during static initialisation, from the filter definitions: one key per filter,
    // each tagged Def and compared against the fresh filters.
    std::vector<TKey<F>> keys;
    for (const TInventoryFilterDef &f : InventoryFilterDefs)
        keys.push_back({f.Key, f.Flag, Def});
    return keys;
}();

// [HistoryFilters]: these, the classes' history flags, then the rest.
const TKey<O> g_historyUseKeys[] = {
    {"ForHistoryStoring", &O::ForHistoryStoring},
    {"ForHistoryDisplaying", &O::ForHistoryDisplaying},
    {"ForEmailNotification", &O::ForEmailNotification},
    {"ForExportToSQLFile", &O::ForExportToSQLFile},
    {"ForExportToTextFile", &O::ForExportToTextFile},
    {"ForExportToTextFiles", &O::ForExportToTextFiles},
};

// Read after the classes' InHistory flags in the same section. TabIndex here fills
// HistoryFiltersTabIndex, a different member from [Window]'s TabIndex.
const TKey<O> g_historyPassKeys[] = {
    {"UserName", &O::HistoryUserName, Def},
    {"Windows", &O::HistoryWindows, Def},
    {"IPAddresses", &O::HistoryIPAddresses, Def},
    {"MACAddresses", &O::HistoryMACAddresses, Def},
    {"TotalSpace", &O::HistoryTotalSpace, Def},
    {"Software", &O::HistorySoftware, Def},
    {"Installations", &O::HistoryInstallations, Def},
    {"Uninstallations", &O::HistoryUninstallations, Def},
    {"OnlyUndesirableSoftware", &O::OnlyUndesirableSoftware},
    {"TabIndex", &O::HistoryFiltersTabIndex},
};

// Before the classes' report flags.
const TKey<O> g_computerReportKeys[] = {
    {"UndesirableSWOnly", &O::UndesirableSWOnly, Def},
};

// Read by loadState and written by FillIni after the definitions and departments, not by
// readOptions or writeOptions.
const TKey<O> g_searchKeys[] = {
    {"TextToFind", &O::TextToFind, Def},
    {"CaseSensitive", &O::CaseSensitive, Def},
    {"WholeWordsOnly", &O::WholeWordsOnly, Def},
    {"FromCursor", &O::FromCursor, Def},
    {"ByHostName", &O::ByHostName, Def},
    {"ByUserName", &O::ByUserName, Def},
    {"ByIPAddress", &O::ByIPAddress, Def},
    {"ByMACAddress", &O::ByMACAddress, Def},
    {"ByHardwareName", &O::ByHardwareName, Def},
    {"BySoftwareName", &O::BySoftwareName, Def},
};

// One flag of every device class, keyed by the class key; default on.
void readClassFlags(const TMyIniFile &ini, bool TDeviceClass::*flag)
{
    // A class whose key is absent from the open section reads as true. A class with no stored key
    // therefore defaults to on for that flag.
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        TDeviceClass *c = DeviceClassUnit::DeviceClassAt(i);
        c->*flag = ini.ReadBool(c->Key, true);
    }
}

void writeClassFlags(TMyIniFile &ini, bool TDeviceClass::*flag)
{
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        const TDeviceClass *c = DeviceClassUnit::DeviceClassAt(i);
        // Mirrors readClassFlags: keyed by each class's Key in the current section, with true as
        // the default.
        ini.WriteBoolDef(c->Key, c->*flag, true);
    }
}

void resetClassFlags()
{
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        TDeviceClass *c = DeviceClassUnit::DeviceClassAt(i);
        // Puts all four flags back to true for every class, so flags from a previous Init don't
        // survive into a file that lacks those sections.
        c->Collect = c->Expand = c->InHistory = c->InComputerReport = true;
    }
}

void readOptions(TMyIniFile &ini, TInventoryOptions &o, const QString &localHostName)
{
    // Without [Config], as on a first run, the send list falls back to this computer's host name
    // and the mail list to the placeholder recipient.
    if (ini.OpenSection(QStringLiteral("Config"))) {
        ReadKeys(ini, g_configKeys, o);
        ini.ReadStrings(QStringLiteral("Addresses"), o.Addresses);
        ini.ReadStrings(QStringLiteral("Emails"), o.Emails);
    } else {
        o.Addresses = QStringList{localHostName};
        o.Emails = QStringList{QLatin1String(InventoryConfigUnit::PlaceholderEmail)};
    }
    ReadSection(ini, "Export", g_exportKeys, o);
    // [Export] is opened a second time because ReadSection has already filled the keys. Here the
    // enciphered ConnectionPassword is deciphered and merged in, so memory holds the connection
    // together with its password.
    if (ini.OpenSection(QStringLiteral("Export"))) {
        const QString password = DecryptPassword(ini.ReadString(QStringLiteral("ConnectionPassword"), {}));
        o.ConnectionString = InventoryDatabaseUnit::WithPassword(o.ConnectionString, password);
    }
    if (ini.OpenSection(QStringLiteral("Window"))) {
        // The placement is loaded before the window keys, in the same order writeOptions saves
        // them.
        o.Window.Load(ini);
        ReadKeys(ini, g_windowKeys, o);
    }
    ReadSection(ini, "Scheduler", g_schedulerKeys, o);
    ReadSection(ini, "ExportToSQL", g_exportToSQLKeys, o);
    ReadSection(ini, "CollectionControl", g_collectionControlKeys, o);
    if (ini.OpenSection(QStringLiteral("Filters"))) {
        // Filter keys go into o.Filters. Each class's Collect flag then comes from the same
        // section, by class key.
        ReadKeys(ini, g_filterKeys, o.Filters);
        readClassFlags(ini, &TDeviceClass::Collect);
    }
    if (ini.OpenSection(QStringLiteral("Expand")))
        readClassFlags(ini, &TDeviceClass::Expand);
    if (ini.OpenSection(QStringLiteral("HistoryFilters"))) {
        ReadKeys(ini, g_historyUseKeys, o);
        readClassFlags(ini, &TDeviceClass::InHistory);
        ReadKeys(ini, g_historyPassKeys, o);
        // Present but without the list: the user emptied it.
        ini.ReadStrings(QStringLiteral("HWExceptions"), o.HWExceptions);
    }
    // Sorted even when the section is missing, so the fresh defaults also meet the header's rule
    // that the list is kept sorted ignoring case.
    SortedTextUnit::SortIgnoringCase(o.HWExceptions);
    if (ini.OpenSection(QStringLiteral("ComputerReport"))) {
        ReadKeys(ini, g_computerReportKeys, o);
        readClassFlags(ini, &TDeviceClass::InComputerReport);
    }
}

void writeOptions(TMyIniFile &ini, const TInventoryOptions &o)
{
    // The reference for Def keys: a Def value equal to the fresh one is left out of the file.
    const TInventoryOptions fresh = freshOptions();

    ini.AddSection(QStringLiteral("Config"));
    WriteKeys(ini, g_configKeys, o, fresh);
    // Records the counter's current value. loadState reads it back to keep IDs of since-deleted
    // definitions from being handed out again.
    ini.WriteInteger(QStringLiteral("LastID"), ICPValuesUnit::LastID());
    ini.WriteStrings(QStringLiteral("Addresses"), o.Addresses);
    ini.WriteStrings(QStringLiteral("Emails"), o.Emails);

    WriteSection(ini, "Export", g_exportKeys, o, fresh);
    // The database password is kept apart from the connection, enciphered.
    QString password;
    // WithoutPassword moves any password into password and returns the rest. Only when there was a
    // password is ConnectionString rewritten. The value WriteSection wrote, which still carried
    // the password, is deleted and replaced with the password-free one, and the password goes to
    // ConnectionPassword enciphered.
    const QString connection = InventoryDatabaseUnit::WithoutPassword(o.ConnectionString, password);
    if (!password.isEmpty()) {
        ini.DeleteKey(QStringLiteral("ConnectionString"));
        ini.WriteString(QStringLiteral("ConnectionString"), connection);
        ini.WriteString(QStringLiteral("ConnectionPassword"), EncryptPassword(password));
    }

    // An invalid placement skips the whole [Window] section, splitter and tab keys included.
    if (o.Window.IsValid()) {
        ini.AddSection(QStringLiteral("Window"));
        o.Window.Save(ini);
        WriteKeys(ini, g_windowKeys, o, fresh);
    }

    WriteSection(ini, "Scheduler", g_schedulerKeys, o, fresh);
    WriteSection(ini, "ExportToSQL", g_exportToSQLKeys, o, fresh);
    WriteSection(ini, "CollectionControl", g_collectionControlKeys, o, fresh);

    // Added on every save, so the next read takes the class flags from the file rather than from
    // the defaults.
    ini.AddSection(QStringLiteral("Filters"));
    WriteKeys(ini, g_filterKeys, o.Filters, fresh.Filters);
    writeClassFlags(ini, &TDeviceClass::Collect);

    ini.AddSection(QStringLiteral("Expand"));
    writeClassFlags(ini, &TDeviceClass::Expand);

    ini.AddSection(QStringLiteral("HistoryFilters"));
    WriteKeys(ini, g_historyUseKeys, o, fresh);
    writeClassFlags(ini, &TDeviceClass::InHistory);
    WriteKeys(ini, g_historyPassKeys, o, fresh);
    // Written even when empty, so a list the user emptied stays empty on the next read instead of
    // falling back to the three defaults.
    ini.WriteStrings(QStringLiteral("HWExceptions"), o.HWExceptions);

    ini.AddSection(QStringLiteral("ComputerReport"));
    WriteKeys(ini, g_computerReportKeys, o, fresh);
    writeClassFlags(ini, &TDeviceClass::InComputerReport);
}

// Every ID the definitions hold, for an ID counter that ran out.
std::vector<int> usedIDs()
{
    // Each group adds its own ID, each editor's ID and each list record's ID. A null group, as
    // before Init, is skipped.
    std::vector<int> ids;
    const auto addGroup = [&ids](const TICPEditors &group) {
        ids.push_back(group.ID);
        for (const TICPEditor *e : group) {
            ids.push_back(e->ID);
            for (const TListRecord *r : e->List)
                ids.push_back(r->ID);
        }
    };
    const TConfigState &s = state();
    if (s.ComputerParameters)
        addGroup(*s.ComputerParameters);
    if (s.UserParameters)
        addGroup(*s.UserParameters);
    if (s.Journals) {
        for (const TICPEditors *j : *s.Journals)
            addGroup(*j);
    }
    return ids;
}

void keepIDsAboveStored()
{
    // Run after every definition is loaded, so a new definition cannot take an ID already in the
    // file.
    for (int id : usedIDs())
        ICPValuesUnit::KeepIDsAbove(id);
}

TICPEditor *addEditor(TICPEditors &group, const char *caption, TICPType type)
{
    // Returns the editor the group now owns, so callers can add list entries to it.
    auto e = std::make_unique<TICPEditor>();
    e->Caption = QString::fromUtf8(caption);
    e->Type = type;
    return group.Add(std::move(e));
}

TICPEditors *addJournal(const char *name, int icon)
{
    // Needs Journals to exist, so it can only be called after startState.
    auto j = std::make_unique<TICPEditors>();
    j->Name = QString::fromUtf8(name);
    j->Icon = icon;
    return state().Journals->Add(std::move(j));
}

} // namespace

namespace InventoryConfigUnit {

QString ConfigFileName()
{
    return ProgramFolder() + QStringLiteral("Inventory.ini");
}

std::vector<int> UsedIDs()
{
    return usedIDs();
}

namespace {

void startState()
{
    // Destroy comes first. The ID counter is then reset before the new groups are made, so IDs
    // restart for this load. The class flags return to true, so sections missing from the file
    // give the defaults.
    Destroy();
    ICPValuesUnit::ResetIDs();
    TConfigState &s = state();
    s.ComputerParameters = std::make_unique<TICPEditors>();
    s.UserParameters = std::make_unique<TICPEditors>();
    s.Journals = std::make_unique<TJournals>();
    s.Departments = std::make_unique<TDepartments>();
    resetClassFlags();
}

void loadState(TMyIniFile &ini, const QString &localHostName, bool otherVersion)
{
    TConfigState &s = state();
    // Options are read first; LoadFields and the journal loop below each read their own sections.
    readOptions(ini, s.Options, localHostName);

    s.ComputerParameters->LoadFields(ini, QStringLiteral("ICPComputers"));
    s.UserParameters->LoadFields(ini, QStringLiteral("ICPUsers"));
    // A journal is made only for a section that is there: making one takes
    // an ID, and a first run numbers its defaults from 3.
    for (int j = 0; ini.FindSection(QStringLiteral("ICPJournal") + QString::number(j)); ++j) {
        auto journal = std::make_unique<TICPEditors>();
        journal->Load(ini, j, otherVersion);
        s.Journals->Add(std::move(journal));
    }
    // Runs before the LastID mark and before CreateDefaultICP, so defaults made for an empty file
    // take IDs above anything stored.
    keepIDsAboveStored();
    // Values of a deleted definition stay in computer files not loaded since;
    // the mark keeps its ID from being handed to a new definition.
    if (ini.OpenSection(QStringLiteral("Config")))
        ICPValuesUnit::KeepIDsAbove(std::max(0, ini.ReadInteger(QStringLiteral("LastID"), 0)));
    // Only when all three are empty. A file that keeps, for example, only journals gets no default
    // parameters.
    if (s.ComputerParameters->Count() == 0 && s.UserParameters->Count() == 0 && s.Journals->Count() == 0)
        CreateDefaultICP();

    s.Departments->Load(ini);
    if (ini.OpenSection(QStringLiteral("BadSoftware")))
        ini.ReadStrings(QStringLiteral("BadSoftware"), s.Options.BadSoftware);
    ReadSection(ini, "Search", g_searchKeys, s.Options);
    // Held becomes an in-memory file with an empty name, filled from the state just read. The
    // first save then reports only what differs from what was loaded.
    s.Held.emplace(QString());
    FillIni(*s.Held);
}

} // namespace

bool Init(const QString &localHostName, bool otherVersion)
{
    Trace("ICU.IInit");
    // startState must come first, because loadState writes into the groups it creates.
    startState();
    TConfigState &s = state();
    TMyIniFile ini(ConfigFileName());
    ini.Load();
    // Only an existing file that could not be read sets read-only. A missing file loads as empty
    // and gives the defaults.
    s.ReadOnly = ini.LoadState() == TMyIniFile::TLoadState::Unreadable;
    if (s.ReadOnly)
        AddError(Fmt(Msg(QStringLiteral("InventorySettingsUnreadable")), DisplayFileName(ini.FileName), ini.ErrorText()));
    // Loading runs even when read-only, so the run has defaults to work with while saves are
    // blocked.
    loadState(ini, localHostName, otherVersion);
    return !s.ReadOnly;
}

void InitFrom(TMyIniFile &ini, const QString &localHostName, bool otherVersion)
{
    startState();
    loadState(ini, localHostName, otherVersion);
}

void Destroy()
{
    Trace("ICU.DDestroy");
    TConfigState &s = state();
    // Options go back to fresh defaults, and Held is dropped, so a save made before the next Init
    // reports everything as changed.
    s.Options = freshOptions();
    s.ComputerParameters.reset();
    s.UserParameters.reset();
    s.Journals.reset();
    s.Departments.reset();
    s.ReadOnly = false;
    s.Held.reset();
}

bool ReadOnly()
{
    return state().ReadOnly;
}

void FillIni(TMyIniFile &ini)
{
    TConfigState &s = state();
    // Both callers pass a file not loaded from disk, so the result holds exactly what is written
    // here.
    writeOptions(ini, s.Options);
    s.ComputerParameters->SaveFields(ini, QStringLiteral("ICPComputers"));
    s.UserParameters->SaveFields(ini, QStringLiteral("ICPUsers"));
    // Journals are numbered by list position, giving ICPJournal0, 1, 2 and so on; loadState reads
    // them back until the first missing number.
    for (int j = 0; j < s.Journals->Count(); ++j)
        s.Journals->Get(j)->Save(ini, j);
    s.Departments->Save(ini);
    ini.AddSection(QStringLiteral("BadSoftware"));
    ini.WriteStrings(QStringLiteral("BadSoftware"), s.Options.BadSoftware);
    WriteSection(ini, "Search", g_searchKeys, s.Options, freshOptions());
}

bool SaveInventoryConfig()
{
    TMyIniFile ini(ConfigFileName());
    // It holds the enciphered database password.
    ini.OwnerOnly = true;
    ini.OnError = [](const QString &text) { AddError(text); };
    FillIni(ini);
    TConfigState &s = state();
    // The write is skipped when read-only; otherwise the result of ini.Save(false) decides.
    const bool saved = !s.ReadOnly && ini.Save(false);
    // The changes are computed before ini is moved into Held. Without a held copy, every setting
    // counts as changed.
    TSettingsChanges changes = s.Held ? TSettingsChanges::Between(*s.Held, ini) : TSettingsChanges::Everything();
    // Held follows memory even when the write failed or was skipped, so the next notice reports
    // only later changes.
    s.Held = std::move(ini);
    // Whoever follows the settings hears of every save, whoever made it,
    // with what it changed (the inventory window saves its state often);
    // the values in memory are the new ones even when the file refused them.
    SettingsNotice::Publish(TSettingsFile::Inventory, std::move(changes));
    return saved;
}

void CreateDefaultICP()
{
    TConfigState &s = state();
    TICPEditors &computer = *s.ComputerParameters;
    computer.Name = QStringLiteral("Computer Properties");
    addEditor(computer, "Acquisition Date", icpDate);
    addEditor(computer, "Guarantee Till", icpDate);
    addEditor(computer, "Serial Number", icpString);
    addEditor(computer, "Cost", icpReal);
    addEditor(computer, "Additional Information", icpFile);

    TICPEditors &user = *s.UserParameters;
    user.Name = QStringLiteral("User Properties");
    // The job-title editor is a list editor, and its six entries are added through List.AddNew.
    TICPEditor *jobTitle = addEditor(user, "JobTitle", icpList);
    for (const char *title : {"Director", "Manager", "Commercial Manager", "Business Manager", "Administrator",
                              "Stockman"})
        jobTitle->List.AddNew(QString::fromUtf8(title));
    addEditor(user, "E-Mail Addresses", icpText);
    addEditor(user, "Personal Web Page", icpString);
    addEditor(user, "Phone", icpString);
    addEditor(user, "Address", icpText);
    addEditor(user, "Birthday", icpDate);
    addEditor(user, "Additional Information", icpText);
    addEditor(user, "Photo", icpPicture);

    // Journals are added in this order, so they are saved as numbers 0, 1 and 2.
    TICPEditors *repair = addJournal("Repair", 65);
    addEditor(*repair, "Description", icpText);
    addEditor(*repair, "Cost", icpReal);
    TICPEditors *upgrade = addJournal("Upgrade", 32);
    addEditor(*upgrade, "Description", icpText);
    addEditor(*upgrade, "Cost", icpReal);
    TICPEditors *reequipment = addJournal("Re-equipment", 66);
    addEditor(*reequipment, "Description", icpText);
    addEditor(*reequipment, "Cause", icpText);
    addEditor(*reequipment, "Cost", icpReal);
}

TInventoryOptions &Options()
{
    return state().Options;
}

TInventoryOptions ReadConfigKeys()
{
    TMyIniFile ini(ConfigFileName());
    ini.Load();
    return ReadConfigKeys(ini);
}

TInventoryOptions ReadConfigKeys(TMyIniFile &ini)
{
    // Keys missing from the file, or the whole section, keep their fresh values. Only the [Config]
    // keys are read, not the address or mail lists.
    TInventoryOptions o = freshOptions();
    if (ini.OpenSection(QStringLiteral("Config")))
        ReadKeys(ini, g_configKeys, o);
    return o;
}

bool Loaded()
{
    // ComputerParameters stands for all the groups, because startState creates them together and
    // Destroy resets them together.
    return state().ComputerParameters != nullptr;
}

TICPEditors &ComputerParameters()
{
    return *state().ComputerParameters;
}

TICPEditors &UserParameters()
{
    return *state().UserParameters;
}

TJournals &Journals()
{
    return *state().Journals;
}

TDepartments &Departments()
{
    return *state().Departments;
}

bool IsSoftwareBad(const QString &name)
{
    // A substring match: an entry "game" marks "Some Game Pack".
    for (const QString &entry : state().Options.BadSoftware) {
        // An empty entry would be found in every name.
        if (!entry.isEmpty() && name.contains(entry, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool IsHardwareException(const QString &name)
{
    // A whole-name match ignoring case, unlike IsSoftwareBad's substring test.
    return state().Options.HWExceptions.contains(name, Qt::CaseInsensitive);
}

QString LocalHostName()
{
    const QString name = QSysInfo::machineHostName();
    // Without a dot, indexOf gives -1 and left(-1) returns the whole string; "pc1.corp.local"
    // gives "pc1".
    return name.left(name.indexOf(QLatin1Char('.')));
}

} // namespace InventoryConfigUnit

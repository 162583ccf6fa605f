#pragma once
// The inventory's settings, "Inventory.ini" in the program folder: the
// options of collection, sending, receiving, mail, exports, filters and the
// window, the definitions of the user-defined parameters and journals, and
// the departments. Init reads the file once; SaveInventoryConfig rewrites it
// whole from memory. The device classes' four flags (collect, expand,
// history, report) live in the class table and are read and written here.
//
// Everything here belongs to the main thread.
#include "DepartmentUnit.h"
#include "ICPValuesUnit.h"
#include "PlacementUnit.h"
#include "ShortcutUnit.h"

#include "InventoryCollectUnit.h"
#include "InventoryTransferUnit.h"

#include <QString>
#include <QStringList>

// Every option of "Inventory.ini" but the lists of definitions and
// departments, with the values a fresh start has.
struct TInventoryOptions {
    // [Config]
    int LastInvPage = 0;
    bool Send = false;
    QStringList Addresses;
    int TimeOut = -1;
    bool SendEMail = false;
    QStringList Emails;
    bool Accept = false;
    int Port = InventoryTransferUnit::DefaultPort;
    bool EditMode = true;
    bool OpenInWord = false;
    int NumberOfEventsToRemember = 10;
    QString PathToCollectExe = QStringLiteral("quorvel-collect");
    int PossibleProcessorError = 20;
    TShortCut HotKey = scCtrl | scAlt | 'I';

    // [Export]; the paths default to the home folder (set by Init).
    QString TXTFile;
    QString Folder;
    QString WebFolder;
    QString ConnectionString;

    // [Window]
    TFormPlacement Window;
    int SplitterPos = -1;
    int ICPSplitterPos = -1;
    int TabIndex = 0;
    int ICPTabIndex = 0;

    // [Scheduler]
    bool bADODatabase = false;
    bool bWebSite = false;
    QString LastDate;

    // [ExportToSQL]
    QString SQLFileName;
    int DateTimeFormat = 0;
    QString CustomDateTimeFormat = QStringLiteral("'yyyy-mm-dd hh:mm:ss'");
    int CommandsSeparator = 0;
    QString CustomCommandsSeparator = QStringLiteral("/");

    // [CollectionControl]
    int OlderThanDays = 7;

    // [Filters]
    TInventoryFilters Filters;

    // [HistoryFilters]: where the filters apply...
    bool ForHistoryStoring = false;
    bool ForHistoryDisplaying = false;
    bool ForEmailNotification = true;
    bool ForExportToSQLFile = false;
    bool ForExportToTextFile = false;
    bool ForExportToTextFiles = false;
    // ...what passes (the hardware classes' flags are in the class table)...
    bool HistoryUserName = true;
    bool HistoryWindows = true;
    bool HistoryIPAddresses = true;
    bool HistoryMACAddresses = true;
    bool HistoryTotalSpace = true;
    bool HistorySoftware = true;
    bool HistoryInstallations = true;
    bool HistoryUninstallations = true;
    bool OnlyUndesirableSoftware = false;
    // ...device names whose changes never pass, kept sorted ignoring case...
    QStringList HWExceptions;
    // ...and the options page last shown.
    int HistoryFiltersTabIndex = 0;

    // [ComputerReport]
    bool UndesirableSWOnly = false;

    // [BadSoftware]
    QStringList BadSoftware;

    // [Search]
    QString TextToFind;
    bool CaseSensitive = false;
    bool WholeWordsOnly = false;
    bool FromCursor = true;
    bool ByHostName = true;
    bool ByUserName = true;
    bool ByIPAddress = true;
    bool ByMACAddress = true;
    bool ByHardwareName = true;
    bool BySoftwareName = true;
};

class TMyIniFile;

namespace InventoryConfigUnit {

// The recipient offered while none is configured.
constexpr const char *PlaceholderEmail = "administrator@example.invalid";

// Reads "Inventory.ini" over fresh defaults and makes the definition groups,
// journals and departments; the class table must be registered. A missing
// file gives the defaults; a file that exists but cannot be read gives them
// too and makes the inventory read-only for the run, since saving anything
// then would drop the user's definitions and with them every stored value.
// localHostName is the send-to address while the file names none;
// otherVersion says the main settings were written by another version of the
// program. False when the file could not be read.
bool Init(const QString &localHostName, bool otherVersion = false);
// Init's reading from settings already at hand, as a read file gives them.
void InitFrom(TMyIniFile &ini, const QString &localHostName, bool otherVersion = false);
// Frees the lists; the options go back to their defaults.
void Destroy();
// True between Init and Destroy.
bool Loaded();

// "Inventory.ini" of the program folder.
QString ConfigFileName();
// True after an Init that could not read an existing file: nothing of the
// inventory may be written in this run.
bool ReadOnly();
// Rewrites "Inventory.ini" from memory. False when read-only or the file
// could not be written (the old file then stays as it was).
bool SaveInventoryConfig();
// What SaveInventoryConfig writes, into ini.
void FillIni(TMyIniFile &ini);
// The default definitions and journals of a first run.
void CreateDefaultICP();
// Every ID the definitions hold (ICPValuesUnit::UsedIDsSource).
std::vector<int> UsedIDs();

TInventoryOptions &Options();
// The keys of section "Config" as the file holds them now, read without
// Init (the access server follows "Accept" and "Port" also where the
// inventory's settings are not loaded); fresh values without the file or
// the section.
TInventoryOptions ReadConfigKeys();
TInventoryOptions ReadConfigKeys(TMyIniFile &ini);
TICPEditors &ComputerParameters();
TICPEditors &UserParameters();
TJournals &Journals();
TDepartments &Departments();

// Some non-empty entry of the undesirable-software list occurs in the name,
// letter case ignored.
bool IsSoftwareBad(const QString &name);
// The name is in the hardware exceptions of the history filter, letter case
// ignored.
bool IsHardwareException(const QString &name);

// This computer's short host name.
QString LocalHostName();

} // namespace InventoryConfigUnit

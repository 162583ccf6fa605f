#pragma once
// The program-wide settings in "Quorvel.ini": read once at start-up, written
// whole from memory. Besides the plain values below, the file holds the
// device types, external commands, line types, the global default map
// appearance, the lock, the recent maps and the maps-server section; each of
// those units reads and writes its own sections of the same settings object.
#include "ColorUnit.h"
#include "Join.h"
#include "PingTimeOut.h"
#include "PlacementUnit.h"
#include "ShortcutUnit.h"

#include <QString>
#include <climits>
#include <functional>

class TMyIniFile;
class TGroup;

// The ping period in seconds, as the settings keep it after loading (a value
// outside becomes the nearer bound) and as the options dialog offers it: the
// longest is the longest a cycle timer holds in milliseconds.
constexpr int kMinPingPeriod = 1;
constexpr int kMaxPingPeriod = INT_MAX / 1000;

struct TConfigValues {
    // "Config"
    QString MapFile = QStringLiteral("Maps\\Demo.map");
    QString PrevMapFile;
    quint8 LastCfgPage = 1;
    int PingPeriod = 60;
    int PingTimeOut = kDefaultPingTimeOutS;
    bool EasyPingMode = false;
    bool EcomonyPingMode = true;
    TColor LineColor = clLime;
    int LineStyle = 0;
    int LineThickness = 1;
    int LineTypeID = 0;
    quint8 OnDoubleClickAction = 1;
    bool LaunchOnStartup = false;
    bool AllowOnlyOneCopy = false;
    bool LaunchAsMinimized = false;
    bool ShowTrayIcon = true;
    bool MinimizeInTray = true;
    bool MinimizeByESC = true;
    bool MinimizeOnClose = false;
    bool CheckNewVersion = false;
    TShortCut HotKey = TShortCut(scCtrl | scAlt | 'P');
    // Empty for the built-in English.
    QString Language;
    bool LinkLines = true;
    bool ArrangeByLabels = true;
    int HintPause = 500;
    QString TextToFind;
    bool FlatToolBar = true;
    bool HintShortCuts = true;
    bool ToolBarHints = true;
    bool DemoAsked = false;
    bool EditMode = true;
    bool MenuForExtCmds = true;

    // "Window" and "MapInfo"
    TFormPlacement Window;
    TFormPlacement MapInfo;
    bool bOnlySelected = false;

    // "Export"
    bool ExportToBitmap = false;
    QString BitmapFileName = QStringLiteral("Quorvel.bmp");
    bool UpdateDesktop = false;
    bool ExportToGif = false;
    QString GifFileName = QStringLiteral("Quorvel.png");
    bool ExportBackground = false;

    // "Wizard"
    bool WizardUseTimeOut = false;
    int WizardTimeOut = 1000;
    QString WizardRange;

    // "CreateSetup"
    bool SetupGeneral = true;
    bool SetupToolBar = false;
    bool SetupNotification = false;
    bool SetupSharewick = false;
    bool SetupPortScan = false;
    bool SetupInventory = false;
    bool SetupInventoryFolder = false;
    QString DistribFileName;

    // "Print"
    bool PrintLandscape = true;
    quint8 PrintHorizontal = 1;
    quint8 PrintVertical = 1;
    bool PrintBackGround = true;
    bool PrintAddresses = true;
    bool PrintBorder = true;
    bool PrintSelectedAreaOnly = false;
    bool PrintAllLinesInTheSameColor = false;
    TColor PrintLinesColor = clBlack;
    int PrintCopies = 1;
    int PrintScale = 100;
    bool PrintFitToPage = true;

    // "TraceRoute"
    bool UpdateTraceRoute = false;
    int TraceRouteUpdatePeriod = 60;
    bool LogTraceRoute = false;
    QString TraceRouteLogFile = QStringLiteral("TraceRoute.log");
    bool ResolveTraceRouteHostNames = true;
};

namespace Config {

TConfigValues &Values();
// True when the "Version" read differs from this program's version.
bool VersionChanged();

// "Quorvel.ini" in the program folder.
QString ConfigFileName();
// The language the file chooses, read without Init: empty for the built-in
// English and for a language whose file is not there.
QString ConfiguredLanguage();

// Empties every list and value, then reads the file (a missing file leaves
// every default), applies the clamps and adds the standard device types
// when the file named none. False when the file exists but could not be
// read: the program then runs on defaults and SaveConfig refuses to write
// over the file.
bool Init();
// Writes the whole file from memory (sections no unit writes are dropped).
// The file is left readable by its owner only, whatever its mode was: it
// holds the lock verifier and "ftp://" names, whose passwords are stored
// enciphered (see EncipherFTPPassword). False (reported through the error
// list) when refused or when the write failed; False without a word, and
// nothing written, while no Init has read the file (before it, or after
// Destroy). Each call is told through SettingsNotice with the keys it
// changed against the values read or last saved.
bool SaveConfig();
// Writes everything into that file, as SaveConfig does but without the
// start-up read check; for the round-trip tool.
bool SaveAs(const QString &fileName);
// Frees the lists read by Init; SaveConfig then writes nothing until the
// next Init.
void Destroy();

// The settings object Init reads and SaveConfig writes, for the tool and
// tests that work on a file's text.
void LoadFrom(TMyIniFile &settings);
void SaveTo(TMyIniFile &settings);

// The type of that name, created when absent (see TGroups::AddGroup), with
// the plug-in looked up through GroupUnit::FindPlugin.
TGroup *AddGroup(const QString &name, const QString &imageBase, quint8 pollMode,
                 const QString &pluginName, bool mapFile);
// The 37 standard types, then the list sorted by ID.
void AddStdGroups();

// A unit above this one that owns a section of the file ("MapsServer"): the
// core's wiring installs both through MapsServer::Install (tools that only
// read and write settings through MapsServer::InstallSettingsHandler). Until
// they are installed, the section's keys are kept as read and written back
// unchanged.
extern TJoin<void(TMyIniFile &)> MapsServerLoad;
extern TJoin<void(TMyIniFile &)> MapsServerSave;
// Called first by SaveConfig so that the main window can put the current
// map's appearance, file name and edit mode and the window placements into
// the values written; the core's wiring installs it.
extern TJoin<void()> BeforeSave;

} // namespace Config

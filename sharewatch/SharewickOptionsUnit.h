#pragma once
// The watcher's options, its window placement and the kick list, kept in
// "Sharewick.ini" in the program folder.
#include "OwnedList.h"
#include "PlacementUnit.h"
#include "ShortcutUnit.h"

#include <QString>
#include <QStringList>

struct TSharewickOptions {
    bool IsWhiteList = false;
    bool Popup = false;
    bool Balloon = false;
    // As stored: relative to the program folder when inside it.
    QString SoundFileName = QStringLiteral("Sounds\\Connect.wav");
    // 0 kick nobody, 1 by the kick list, 2 everybody.
    int KickStatus = 0;
    // Milliseconds between polls, at least 100.
    int RefreshRate = 1000;
    int ConnectionsToRemember = 33;
    int FilesToRemember = 100;
    bool PlaySound = true;
    bool SoundOnConnection = false;
    bool SoundOnFirstShareOpened = false;
    bool SoundOnAnyShareOpened = false;
    bool SoundOnFirstFileOpened = true;
    bool SoundOnAnyFileOpened = false;
    bool AccordingToKicklick = false;
    TShortCut HotKey = 0;
    // Watching another computer is not built; the choice is kept.
    bool Remote = false;
    QString RemoteComputer;
    bool OpenReportsInWord = false;
    bool KickAllWhileExecutedApp = false;
    // Window-title fragments.
    QStringList AppList;
    bool RememberWithFilesOnly = false;
};

// One entry of the kick list.
class TKick {
public:
    bool Use = true;
    bool AnyComputer = true;
    QString Computer;
    bool AnyUser = true;
    QString User;

    void Assign(const TKick &other) { *this = other; }
    // Whether the entry selects that session. Masks: "*", "?" and "|"
    // (exclude), case ignored; a specific computer also matches a name that
    // the name cache gives the same address.
    bool Compare(const QString &computer, const QString &user, bool onlyUsed) const;
};

namespace SharewickOptionsUnit {

constexpr int MinRefreshRate = 100;

TSharewickOptions &Options();
TOwnedList<TKick> &Kicks();
TFormPlacement &Placement();
int &CfgPage();
int &PanelWidth();

QString ConfigFileName();
// Renames files of older versions, sets the defaults and reads the file.
void Init();
// Saves, then clears the kick and application lists.
void Destroy();
// Writes a new file from what is held. False when it could not be written,
// or when the file on disk could not be read at Init (it is kept).
bool SaveSharewickConfig();
// The file's text as it would be written; and reading from text.
QString SaveToText();
void LoadFromText(const QString &text);

// "r div 1000" "." "first digit of r mod 1000".
QString RefreshRateToStr(int rate);
// Seconds with a "." and tenths; anything that is no number counts as 1 s;
// at least MinRefreshRate.
int StrToRefreshRate(const QString &text);

// Hands the choice to the server binding.
void SetRemoteComputer(bool remote, const QString &computer);
// The watcher window's caption for the choice.
QString WatcherCaption();

} // namespace SharewickOptionsUnit

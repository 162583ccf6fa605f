#pragma once
// Puts the exported map bitmap on the desktop as its wallpaper after each
// automatic BMP export ("UpdateDesktop"). Each desktop has its own documented
// way: the settings keys of GNOME, Cinnamon and MATE (gsettings), the
// settings channel of Xfce (xfconf-query) and the wallpaper command of KDE
// Plasma. The desktop is told by $XDG_CURRENT_DESKTOP (else
// $DESKTOP_SESSION). Commands run as argument lists, one refresh at a time,
// each with a time-out; an unknown desktop is reported once per run.
#include "PictureExport.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace Wallpaper {

enum class TDesktop { Unknown, Gnome, Cinnamon, Mate, Xfce, Plasma };

// From $XDG_CURRENT_DESKTOP (a ":"-separated list, any case) or, when that
// is empty, $DESKTOP_SESSION.
TDesktop DesktopOf(const QString &currentDesktop, const QString &desktopSession);
TDesktop CurrentDesktop();

struct TCommand {
    QString Program;
    QStringList Args;
    // A failure of an optional command is not an error (a key that older
    // versions of the desktop do not have).
    bool Optional = false;
};
// The commands that make bitmapFile (absolute) the wallpaper. For Xfce,
// xfceProperties are the channel's properties as "xfconf-query -l" lists
// them: every ".../last-image" property is set, or the first monitor's when
// there is none. Nothing for an unknown desktop.
std::vector<TCommand> Commands(TDesktop desktop, const QString &bitmapFile, const QStringList &xfceProperties = {});

// The refresher the program installs with SetWallpaperRefresher.
class TDesktopWallpaper : public PictureExport::IWallpaperRefresher {
public:
    // Takes the file from the settings' "BitmapFileName".
    void Refresh() override;
};
TDesktopWallpaper &DesktopWallpaper();

// Waits until a refresh under way has ended; false after waitMs.
bool WaitIdle(int waitMs);
// For tests: the time-out of each command (default 10 s), and the
// once-per-run reports given again.
void SetTimeoutMs(int ms);
void ResetReported();

} // namespace Wallpaper

#pragma once
// The current map as a picture file (BMP, GIF or PNG): on the user's command,
// and after every probe cycle to the fixed files of the "Export" settings so
// that a web page or a desktop wallpaper always shows the network's state.
// Rendering runs on the main thread; encoding and writing run on a worker,
// so a slow FTP server never holds up the cycle.
#include "Join.h"
#include "ColorUnit.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

class TMap;

namespace PictureExport {

enum TPictureFormat : int { FormatBmp = 0, FormatGif = 1, FormatPng = 2 };

// ---- encoders -------------------------------------------------------------

// 14-byte file header, 40-byte info header, 32 bits per pixel without
// compression, rows bottom-up, each pixel B G R 0, no resolution.
QByteArray EncodeBmp(const QImage &image);
// GIF89a with one image: the picture's own colours when it has at most 256,
// else 256 chosen by quantising. Empty when the encoder fails.
QByteArray EncodeGif(const QImage &image);
// PNG with the strongest compression.
QByteArray EncodePng(const QImage &image);
QByteArray Encode(const QImage &image, int format);

// The second automatic picture is a GIF when its name ends in ".gif" (any
// letter case), a PNG otherwise.
int FormatOfName(const QString &fileName);

// Writes the bytes to a local file (relative names under the program
// folder) or uploads them to an "ftp://" address. A local picture is
// written beside its target under a temporary name and renamed over it, so
// whoever reads the name sees the old picture or the whole new one. False
// with the reason in *error (any password masked). The kit builder uploads
// its kit through here too.
bool WritePicture(const QString &fileName, const QByteArray &bytes, QString *error);

// ---- rendering ------------------------------------------------------------

// The map drawn whole into a new picture of its objects' extent plus 5
// pixels (5 x 5 for an empty map), without selection frames. printArea, when
// given, limits the picture to that rectangle of the map, clipped to the
// map's extent; a negative width or height reaches back from its corner, so
// a rubber band's two corners may come in either order. An empty area
// gives a null picture. backgroundMode as MapDraw's.
QImage GetMapBitmap(TMap &map, bool withAddresses, int backgroundMode,
                    std::optional<TColor> uniformColour = std::nullopt,
                    const std::optional<QRect> &printArea = std::nullopt);

// ---- export ---------------------------------------------------------------

// Starts one export of the current map (nothing without one). An automatic
// export (interactive false) is skipped while another of its kind (BMP, or
// GIF/PNG) is still running; an interactive one always runs, shows the
// please-wait indicator and, when it fails, an error box. False when
// nothing was started.
bool ExportToFile(const QString &fileName, int format, bool interactive);

// The "export now" command: asks for a file name (BMP, PNG or GIF by the
// chosen filter or the typed extension) and exports interactively. False
// when the user cancelled or nothing was started.
bool DoExport();

// Exports of a kind (0 BMP, 1 GIF/PNG) still running.
int Running(int kind);
// Serves events until every export has reported back, at most waitMs;
// false when some still run. The program calls it once while closing.
bool WaitForExports(int waitMs);

// ---- wallpaper ------------------------------------------------------------

// Asked to reload the desktop wallpaper after an automatic BMP export that
// succeeded while "UpdateDesktop" is on. On Linux the default does nothing:
// desktops reload a changed wallpaper file themselves, or not at all.
class IWallpaperRefresher {
public:
    virtual ~IWallpaperRefresher() = default;
    virtual void Refresh() = 0;
};
// The desktop's refresher, which the core's wiring installs; without one
// the default does nothing.
extern TJoin<IWallpaperRefresher> WallpaperRefresher;

} // namespace PictureExport

/*
 * The operating system's name comes from GetWindowsVersion with its version dropped. The display
 * mode comes from the desktop's primary screen or, failing that, from frame buffer 0 under root.
 */
#include "SystemInfoUnit.h"

#include "SysFilesUnit.h"
#include "SysUnit.h"

using namespace SysFilesUnit;

namespace SystemInfoUnit {

void CollectWindows(QString &name, QString &servicePack, const QString &root)
{
    QString version;
    GetWindowsVersion(name, version, servicePack, root);
    name = CleanText(name);
}

TScreenMode GetDisplaySettings(ICollectSources &sources, const QString &root)
{
    TScreenMode mode;
    if (sources.PrimaryScreen(mode))
        return mode;
    // PrimaryScreen may have written into mode before failing, so mode starts again from zero.
    mode = {};
    const QString fb = RootPath(root, QStringLiteral("sys/class/graphics/fb0/"));
    const QStringList size = ReadValue(fb + QStringLiteral("virtual_size")).split(QLatin1Char(','));
    bool okWidth = false, okHeight = false, okDepth = false;
    if (size.size() == 2) {
        const int width = size[0].trimmed().toInt(&okWidth);
        const int height = size[1].trimmed().toInt(&okHeight);
        const int depth = ReadValue(fb + QStringLiteral("bits_per_pixel")).toInt(&okDepth);
        // virtual_size reads like "1920,1080". All three numbers must parse, or the mode stays all
        // zero.
        if (okWidth && okHeight && okDepth) {
            mode.Width = width;
            mode.Height = height;
            mode.BitsPerPixel = depth;
        }
    }
    return mode;
}

} // namespace SystemInfoUnit

#include "MainWindowHooks.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

namespace {

// The real measurer: what the map view will draw with.
class TFontMeasurer : public IMapTextMeasurer {
public:
    QSize TextExtent(const FontSpec &spec, const QString &text) const override
    {
        QFont font(spec.name);
        font.setPointSize(spec.size > 0 ? spec.size : 8);
        font.setBold(spec.styles & fsBold);
        font.setItalic(spec.styles & fsItalic);
        font.setUnderline(spec.styles & fsUnderline);
        font.setStrikeOut(spec.styles & fsStrikeOut);
        const QFontMetrics metrics(font);
        int width = 0;
        int lines = 0;
        // CR of a CR LF pair is no character of the line.
        for (QString line : text.split(QLatin1Char('\n'))) {
            line.remove(QLatin1Char('\r'));
            width = std::max(width, metrics.horizontalAdvance(line));
            ++lines;
        }
        return QSize(width, lines * metrics.height());
    }
};

IMainWindow *mainWindow = nullptr;
const IMapTextMeasurer *measurer = nullptr;
MapHooks::TResolveHook resolveHook;
MapHooks::TNotifyHook notifyHook;
MapHooks::TPictureSizeHook pictureHook;

} // namespace

namespace MapHooks {

void SetMainWindow(IMainWindow *window) { mainWindow = window; }
IMainWindow *MainWindow() { return mainWindow; }

void SetTextMeasurer(const IMapTextMeasurer *m) { measurer = m; }

const IMapTextMeasurer &TextMeasurer()
{
    static const TFontMeasurer builtIn;
    return measurer ? *measurer : builtIn;
}

void SetResolveHook(TResolveHook hook) { resolveHook = std::move(hook); }
QString ResolvedIP(const QString &name) { return resolveHook ? resolveHook(name) : QString(); }

void SetNotifyHook(TNotifyHook hook) { notifyHook = std::move(hook); }
void NotifyProcess(TDevice *device)
{
    if (notifyHook)
        notifyHook(device);
}

void SetPictureSizeHook(TPictureSizeHook hook) { pictureHook = std::move(hook); }
QSize PictureSize(const TDevice &device) { return pictureHook ? pictureHook(device) : QSize(); }

} // namespace MapHooks

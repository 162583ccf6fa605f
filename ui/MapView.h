#pragma once
// The map view: the current map drawn through MapDraw into a panel as large
// as the map, inside the window's scroll box. Probe results repaint only the
// devices they changed; the rest of the map is drawn again only when it is
// exposed or edited.
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVariantAnimation;
class TDevice;
class TMap;
namespace MapDraw {
struct TDrawOptions;
}

class TMapView : public QWidget
{
    Q_OBJECT
public:
    explicit TMapView(QScrollArea *scrollBox);

    // 0 the map's background, 1 its background colour only, 2 white.
    int BackgroundMode = 0;
    // False until the start-up is complete, and again while closing.
    std::function<bool()> CanPaint;
    // A device that opens a map was double-clicked.
    std::function<void(const QString &mapFile)> OpenMap;
    // The window is to be shown (a device is being pointed out).
    std::function<void()> ShowWindow;
    // What editing and the trace route add to each drawing (rubber band, route).
    std::function<void(MapDraw::TDrawOptions &options)> Decorate;

    // The largest right and bottom edge of the map's objects, plus 5.
    static QSize GetMaxPos(const TMap &map);
    // The panel takes the size of the map (at least the visible area and
    // the background picture).
    void UpdateMaxPos();
    // One device (addressIndex -1) or one of its extra-address squares
    // changed; drawn again with the next paint together with every other
    // device changed before it.
    void RepaintDevice(const TMap &map, const TDevice &device, int addressIndex);
    // The whole visible part of the map, after edits or a map switch.
    void RepaintDeviceWindow();
    // One tick of the pictures' animation at time (ms): the visible devices
    // that now show another frame are drawn again, their bodies only, with
    // whatever lies over them (captions, labels, edit handles).
    void AnimateStep(quint32 time);
    // The device under the point (map coordinates): drawn last, found first.
    TDevice *FindSelected(int x, int y) const;
    // Scrolls the device into view, selects it on request and draws a
    // frame shrinking from the whole map onto it.
    void SuperSelectDevice(TDevice *device, bool select);
    bool Blinking() const { return blinkTimer_.isActive(); }
    // Gliding to a device or blinking on it.
    bool Pointing() const { return scroll_ || Blinking(); }
    int BlinkStep() const { return blinkStep_; }
    // The frame of a blink step (panel coordinates).
    QRect BlinkRect(int step) const;
    // The rectangles the last paint drew (panel coordinates).
    const QRegion &LastPainted() const { return lastPainted_; }
    // The scroll positions of the map shown (remembered across map switches).
    QPoint ScrollPosition() const;
    void SetScrollPosition(const QPoint &pos);

protected:
    // The scroll box's resize: the map follows the window.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool paintable() const;
    void flushDirty();
    void blinkStep();
    // The three-pixel outline of a blink frame.
    static QRegion outline(const QRect &r);
    void afterScroll(TDevice *device, bool select);

    QScrollArea *scrollBox_;
    QRegion dirty_;
    QRect batchVisible_;
    bool flushQueued_ = false;
    QRegion lastPainted_;
    QTimer blinkTimer_;
    int blinkStep_ = 0;
    bool blinkOn_ = false;
    QPoint blinkCentre_;
    QVariantAnimation *scroll_ = nullptr;
    QPoint wheelRest_;
    bool updatingMaxPos_ = false;
};

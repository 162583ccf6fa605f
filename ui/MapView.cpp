/*
 * Draws the current map into a widget that sits inside a scroll area and is sized to the map, and
 * repaints it a piece at a time. Device changes collect in a dirty region, and a zero-delay timer
 * flushes that region as one update. paintEvent renders each exposed rectangle into an off-screen
 * image through MapDraw, then copies it to the screen. Mouse presses select devices, double clicks
 * hand a linked map to OpenMap, and the wheel moves the scroll bars. SuperSelectDevice glides the
 * scroll bars to a device, then afterScroll starts the blink timer, which shrinks an XOR frame
 * from the whole panel onto the device.
 */
#include "MapView.h"
#include "DebugUnit.h"

#include "DeviceUnit.h"
#include "GrLabelUnit.h"
#include "LineUnit.h"
#include "MapDrawUnit.h"
#include "MapEditModel.h"
#include "MapsUnit.h"
#include "PictureUnit.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Pixels scrolled per notch of the wheel (120 units of angle).
constexpr int kWheelStep = 40;
// The blink runs 50 steps, one every 10 ms, so the frame takes about half a second to close in on
// the device.
constexpr int kBlinkSteps = 50;
constexpr int kBlinkMs = 10;
// Past this many separate rectangles one paint of their bounding box is
// cheaper than drawing each.
constexpr int kMaxPaintRects = 24;
// Room around a device for its selection frame and state squares.
constexpr int kDeviceMargin = 3;

// The object's full extent, built from its Full* accessors; repainting, scrolling and the blink
// target all use it.
QRect fullRect(const TGrObject &o)
{
    return QRect(o.FullLeft(), o.FullTop(), o.FullWidth(), o.FullHeight());
}
} // namespace

// The view makes itself the scroll box's widget and watches the scroll box for resizes. The blink
// timer is only set up here; afterScroll starts it.
TMapView::TMapView(QScrollArea *scrollBox) : QWidget(nullptr), scrollBox_(scrollBox)
{
    Trace("MV.TMV.FormCreate");
    setObjectName(QStringLiteral("PaintBox1"));
    // Every pixel is drawn by the map: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    scrollBox_->setWidget(this);
    blinkTimer_.setInterval(kBlinkMs);
    connect(&blinkTimer_, &QTimer::timeout, this, &TMapView::blinkStep);
    scrollBox_->installEventFilter(this);
}

bool TMapView::eventFilter(QObject *watched, QEvent *event)
{
    // A larger window shows more of the map, never a dead grey zone.
    if (watched == scrollBox_ && event->type() == QEvent::Resize)
        UpdateMaxPos();
    return QWidget::eventFilter(watched, event);
}

// Painting needs a current map, and either no CanPaint handler or one that returns true.
bool TMapView::paintable() const
{
    return MapsUnit::CurrentMap() && (!CanPaint || CanPaint());
}

QSize TMapView::GetMaxPos(const TMap &map)
{
    return MapEditModel::MaxPos(map);
}

// updatingMaxPos_ keeps a resize made here from calling this method again before it has finished.
void TMapView::UpdateMaxPos()
{
    const TMap *map = MapsUnit::CurrentMap();
    if (updatingMaxPos_ || !map)
        return;
    updatingMaxPos_ = true;
    // The panel is never smaller than the viewport: a map whose objects end at 300x200 still gets
    // a 600x400 panel in a 600x400 viewport.
    QSize need = GetMaxPos(*map).expandedTo(scrollBox_->maximumViewportSize());
    // Scroll bars take room from the viewport: the map must still fill it.
    if (need.width() > scrollBox_->maximumViewportSize().width())
        need.rheight() = std::max(need.height(), scrollBox_->maximumViewportSize().height() -
                                                     scrollBox_->horizontalScrollBar()->sizeHint().height());
    if (!map->Appearance.BackGroundFileName.isEmpty())
        need = need.expandedTo(PictureUnit::BackgroundPicture(map->Appearance.BackGroundFileName).size());
    if (size() != need)
        resize(need);
    updatingMaxPos_ = false;
}

void TMapView::RepaintDevice(const TMap &map, const TDevice &device, int addressIndex)
{
    // Only the current map is drawn; changes to a device of any other map are dropped here.
    if (&map != MapsUnit::CurrentMap() || !paintable())
        return;
    QRect r = fullRect(device);
    // An extra-address square is 7x7 pixels at the address's offset from the device's top-left,
    // one pixel higher, and it joins the device's rectangle.
    if (addressIndex >= 0) {
        if (const TAddress *a = device.Addresses.Get(addressIndex))
            r |= QRect(device.Left + a->X, device.Top + a->Y - 1, 7, 7);
    }
    r.adjust(-kDeviceMargin, -kDeviceMargin, kDeviceMargin, kDeviceMargin);
    // Devices scrolled out of sight are drawn when they come into it. The
    // visible part is taken once per burst of results.
    if (!flushQueued_)
        batchVisible_ = visibleRegion().boundingRect();
    const QRect visible = batchVisible_;
    if (!r.intersects(visible))
        return;
    // Past the limit the paint takes the bounding box anyway.
    dirty_ += r & visible;
    // A cycle's results arrive in a burst: they are painted together.
    if (!flushQueued_) {
        flushQueued_ = true;
        // A zero-delay timer runs once the current burst of events has been handled, so the
        // changes of many devices merge into one update call.
        QTimer::singleShot(0, this, &TMapView::flushDirty);
    }
}

void TMapView::flushDirty()
{
    // The flag is cleared first, so the next RepaintDevice starts a new batch and takes a fresh
    // visible rectangle.
    flushQueued_ = false;
    if (dirty_.isEmpty())
        return;
    // Example: 30 scattered changed devices give 30 rectangles, which is more than kMaxPaintRects
    // (24), so one update covers their bounding box.
    if (dirty_.rectCount() > kMaxPaintRects)
        update(dirty_.boundingRect());
    else
        update(dirty_);
    dirty_ = QRegion();
}

void TMapView::RepaintDeviceWindow()
{
    if (!paintable())
        return;
    // Edits or a map switch may change the map's extent, so the panel is resized before the full
    // update.
    UpdateMaxPos();
    update();
}

void TMapView::AnimateStep(quint32 time)
{
    TMap *map = MapsUnit::CurrentMap();
    // Ticks do nothing while the view is hidden or nothing of it is visible; only the bodies
    // MapDraw reports as changed, clipped to the visible part, are updated.
    if (!map || !paintable() || !isVisible())
        return;
    const QRect visible = visibleRegion().boundingRect();
    if (visible.isEmpty())
        return;
    QRegion changed;
    for (const QRect &body : MapDraw::AnimateStep(*map, time, visible))
        changed += body & visible;
    if (!changed.isEmpty())
        update(changed);
}

void TMapView::paintEvent(QPaintEvent *event)
{
    Trace("MV.TMV.FormPaint");
    QPainter canvas(this);
    TMap *map = MapsUnit::CurrentMap();
    // With no map, or before painting is allowed, the exposed area is only filled white.
    if (!paintable() || !map) {
        canvas.fillRect(event->rect(), Qt::white);
        return;
    }
    QRegion region = event->region();
    // Regions with too many rectangles are painted as their bounding box, with the same limit
    // flushDirty uses.
    if (region.rectCount() > kMaxPaintRects)
        region = region.boundingRect();
    lastPainted_ = region;
    for (const QRect &r : region) {
        // Each rectangle gets its own image, with the map offset by the rectangle's top-left so
        // that MapDraw draws in image coordinates starting at 0,0.
        QImage part(r.size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&part);
            MapDraw::TDrawOptions options;
            options.Offset = -r.topLeft();
            options.BackgroundMode = BackgroundMode;
            if (Decorate)
                Decorate(options);
            MapDraw::DrawMap(p, *map, options);
        }
        canvas.drawImage(r.topLeft(), part);
    }
    // The blink frame is drawn over the freshly drawn map only while a blink runs.
    if (blinkOn_ && blinkStep_ < kBlinkSteps) {
        // Exclusive-or shows on any background.
        canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        canvas.setPen(QPen(Qt::white, 3));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(BlinkRect(blinkStep_));
    }
}

void TMapView::wheelEvent(QWheelEvent *event)
{
    if (!paintable()) {
        event->ignore();
        return;
    }
    // Touchpads send small deltas: they add up to whole notches.
    wheelRest_ += event->angleDelta();
    // Example: a touchpad sending 40 units three times reaches 120 on the third event, giving one
    // notch with 0 left over; a single -240 gives -2 notches and scrolls 80 pixels right or down.
    const int notches = wheelRest_.y() / 120;
    const int sideNotches = wheelRest_.x() / 120;
    wheelRest_.ry() -= notches * 120;
    wheelRest_.rx() -= sideNotches * 120;
    QScrollBar *h = scrollBox_->horizontalScrollBar();
    QScrollBar *v = scrollBox_->verticalScrollBar();
    // Wheel down (negative delta) moves right or down.
    if (notches != 0) {
        // A plain vertical wheel scrolls sideways whenever the horizontal bar is shown. Shift, or
        // a hidden horizontal bar, makes it scroll vertically.
        const bool sideways = !(event->modifiers() & Qt::ShiftModifier) && h->isVisible();
        QScrollBar *bar = sideways ? h : v;
        bar->setValue(bar->value() - notches * kWheelStep);
    }
    if (sideNotches != 0)
        h->setValue(h->value() - sideNotches * kWheelStep);
    event->accept();
}

TDevice *TMapView::FindSelected(int x, int y) const
{
    const TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return nullptr;
    for (int i = map->Devices.Count() - 1; i >= 0; --i) {
        TDevice *d = map->Devices.Get(i);
        if (d->HitTest(x, y))
            return d;
    }
    return nullptr;
}

void TMapView::mousePressEvent(QMouseEvent *event)
{
    Trace("MV.TMV.MouseDown");
    TMap *map = MapsUnit::CurrentMap();
    // Only the left button acts.
    if (!paintable() || !map || event->button() != Qt::LeftButton)
        return;
    // Selecting in view mode; moving and editing belong to edit mode.
    TDevice *hit = FindSelected(event->position().toPoint().x(), event->position().toPoint().y());
    const bool add = event->modifiers() & Qt::ShiftModifier;
    for (TDevice *d : map->Devices) {
        // Without Shift, the device hit ends up as the only selected one, and a miss clears the
        // selection. With Shift, the hit is added to the current selection. Only devices whose
        // state changes are repainted.
        const bool sel = d == hit || (add && d->Selected);
        if (d->Selected != sel) {
            d->SetSelected(sel);
            RepaintDevice(*map, *d, -1);
        }
    }
}

void TMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    Trace("MV.TMV.DblClick");
    if (!paintable())
        return;
    TDevice *hit = FindSelected(event->position().toPoint().x(), event->position().toPoint().y());
    // This needs a hit device that can open a map and an OpenMap handler; the file name is copied
    // by value so the deferred call holds no device.
    if (hit && hit->CanOpenMap() && OpenMap) {
        const QString file = hit->MapFile;
        // The implicit grab of the click ends before the map switches.
        QTimer::singleShot(0, this, [this, file] { OpenMap(file); });
    }
}

QPoint TMapView::ScrollPosition() const
{
    return QPoint(scrollBox_->horizontalScrollBar()->value(), scrollBox_->verticalScrollBar()->value());
}

void TMapView::SetScrollPosition(const QPoint &pos)
{
    scrollBox_->horizontalScrollBar()->setValue(pos.x());
    scrollBox_->verticalScrollBar()->setValue(pos.y());
}

// Computes a scroll target that brings the device's full rectangle, plus a 10-pixel margin, into
// the viewport. The right and bottom checks come last, so they win for a device larger than the
// viewport. Example: a device at left 50, width 40, with the view scrolled to x 500, gives
// 50-10=40 < 500, so x becomes 40.
void TMapView::SuperSelectDevice(TDevice *device, bool select)
{
    if (!device || !paintable())
        return;
    // The panel is sized first, so the target position can be reached.
    UpdateMaxPos();
    const QRect full = fullRect(*device);
    const QPoint from = ScrollPosition();
    const QSize client = scrollBox_->viewport()->size();
    QPoint to = from;
    if (full.left() - 10 < from.x())
        to.setX(std::max(0, full.left() - 10));
    if (full.top() - 10 < from.y())
        to.setY(std::max(0, full.top() - 10));
    if (full.left() + full.width() + 10 > from.x() + client.width())
        to.setX(full.left() + full.width() + 10 - client.width());
    if (full.top() + full.height() + 10 > from.y() + client.height())
        to.setY(full.top() + full.height() + 10 - client.height());
    // Any glide still running is stopped and freed before a new one starts.
    if (scroll_) {
        scroll_->stop();
        scroll_->deleteLater();
        scroll_ = nullptr;
    }
    if (to == from) {
        afterScroll(device, select);
        return;
    }
    // Ten even steps, as a glide the eye can follow.
    scroll_ = new QVariantAnimation(this);
    scroll_->setStartValue(from);
    scroll_->setEndValue(to);
    scroll_->setDuration(100);
    connect(scroll_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { SetScrollPosition(v.toPoint()); });
    // The handler keeps the device's ID and the map pointer rather than the device, and looks the
    // device up again when the glide ends.
    const int id = device->ID;
    const TMap *map = MapsUnit::CurrentMap();
    connect(scroll_, &QVariantAnimation::finished, this, [this, id, map, select, to] {
        SetScrollPosition(to);
        scroll_->deleteLater();
        scroll_ = nullptr;
        // The device may have gone while the view glided.
        if (map == MapsUnit::CurrentMap() && paintable())
            if (TDevice *d = MapsUnit::CurrentMap()->Devices.FindByID(id))
                afterScroll(d, select);
    });
    scroll_->start();
}

void TMapView::afterScroll(TDevice *device, bool select)
{
    TMap *map = MapsUnit::CurrentMap();
    // With select set, everything on the map is deselected and only this device is selected.
    if (select && map) {
        for (TDevice *d : map->Devices)
            d->SetSelected(false);
        for (const auto &l : map->Lines)
            l->SetSelected(false);
        for (const auto &l : map->GrLabels)
            l->SetSelected(false);
        device->SetSelected(true);
        RepaintDeviceWindow();
    }
    if (ShowWindow)
        ShowWindow();
    const QRect full = fullRect(*device);
    // An earlier blink's frame is erased before the new blink restarts at step 0 on the device's
    // centre.
    if (blinkOn_)
        update(outline(BlinkRect(blinkStep_)));
    blinkCentre_ = QPoint(full.left() + full.width() / 2, full.top() + full.height() / 2);
    blinkStep_ = 0;
    blinkOn_ = true;
    update(outline(BlinkRect(0)));
    blinkTimer_.start();
}

QRect TMapView::BlinkRect(int step) const
{
    const int cx = blinkCentre_.x();
    const int cy = blinkCentre_.y();
    const int w = width();
    const int h = height();
    // The rectangle moves linearly from the whole panel at step 0 to an empty rectangle at the
    // centre at step kBlinkSteps. Example: centre 200,100 on a 1000x500 panel at step 25 gives
    // left 100, top 50, right 200+800*25/50=600, bottom 100+400*25/50=300.
    return QRect(QPoint(cx * step / kBlinkSteps, cy * step / kBlinkSteps),
                 QPoint(cx + (w - cx) * (kBlinkSteps - step) / kBlinkSteps,
                        cy + (h - cy) * (kBlinkSteps - step) / kBlinkSteps));
}

QRegion TMapView::outline(const QRect &r)
{
    // The band reaches 2 pixels inside and outside the edges, covering the 3-pixel pen. Frames too
    // small to have an inner rectangle take the whole outer rectangle.
    const QRect outer = r.adjusted(-2, -2, 2, 2);
    const QRect inner = r.adjusted(2, 2, -2, -2);
    return inner.isValid() ? QRegion(outer).subtracted(inner) : QRegion(outer);
}

void TMapView::blinkStep()
{
    Trace("MV.TMV.blinkStep");
    // The blink stops if painting is no longer allowed.
    if (!paintable()) {
        blinkTimer_.stop();
        blinkOn_ = false;
        return;
    }
    // The old frame is drawn over (erased), the new one drawn.
    update(outline(BlinkRect(blinkStep_)));
    ++blinkStep_;
    if (blinkStep_ < kBlinkSteps) {
        update(outline(BlinkRect(blinkStep_)));
        return;
    }
    blinkTimer_.stop();
    blinkOn_ = false;
    // After the last step a full update removes any trace of the frame.
    update();
}

/*
 * Draws structured hints as a balloon window and leaves plain hints to QToolTip. One instance,
 * installed as an application-wide event filter, turns ToolTip events into hints near the pointer.
 * It hides the balloon on a click, key, wheel, a real Leave of the source, or a pointer move away
 * from where it was shown. build paints the balloon into an image once, and paintEvent only copies
 * that image.
 */
#include "SuperHintUnit.h"

#include "HtmlTextUnit.h"
#include "SysUnit.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>

static QMap<QString, THintImageProvider> &imageLists()
{
    static QMap<QString, THintImageProvider> lists;
    return lists;
}

void RegisterHintImages(const QString &name, THintImageProvider provider)
{
    imageLists()[name] = std::move(provider);
}

TSuperHint::TSuperHint(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    text_ = new THTMLTextDisplayer(this);
    status_ = new THTMLTextDisplayer(this);
    // Both displayers only draw here; their links do not react to the mouse.
    text_->LinksActive = false;
    status_->LinksActive = false;
}

// The width is 10-pixel margins on both sides, plus the picture and a 10-pixel gap when there is
// one, plus the text; the status widens it if needed. The height is the taller of picture and text
// plus 20, plus 20 and the status when present, plus the tail. For example, a 32x32 picture with
// 100x40 text and no status gives width 20+42+100 = 162 and height max(52, 60) = 60, before the
// tail and shadow are added.
QSize TSuperHint::BalloonSize(QSize picture, QSize text, QSize status, bool tailAtTop)
{
    const bool hasPicture = !picture.isEmpty();
    const bool hasStatus = !status.isEmpty();
    int w = 20 + (hasPicture ? picture.width() + 10 : 0) + text.width();
    if (hasStatus)
        w = qMax(w, status.width() + 20);
    int h = qMax((hasPicture ? picture.height() : 0) + 20, text.height() + 20);
    if (hasStatus)
        h += 20 + status.height();
    h += TailHeight;
    return {w + ShadowOffset, h + (tailAtTop ? ShadowOffset : 0)};
}

bool TSuperHint::ShowStructured(const QString &hint, const QPoint &globalPos)
{
    if (!IsStructuredHint(hint))
        return false;
    data_.FromHint(hint);
    build(globalPos);
    show();
    raise();
    return true;
}

void TSuperHint::ShowHint(const QString &hint, const QPoint &globalPos, QWidget *source)
{
    source_ = source;
    shownAt_ = globalPos;
    // A structured hint hides a Qt tooltip still showing, and a plain one hides the balloon first.
    if (ShowStructured(hint, globalPos)) {
        QToolTip::hideText();
        return;
    }
    hide();
    // Hint texts come from maps and devices: shown escaped, never as markup.
    QString plain = hint.toHtmlEscaped();
    plain.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(QLatin1Char('\n'), QLatin1String("<br>"));
    QToolTip::showText(globalPos, hint.isEmpty() ? QString() : QStringLiteral("<qt>") + plain, source);
}

void TSuperHint::HideHint()
{
    hide();
}

void TSuperHint::build(const QPoint &globalPos)
{
    if (!hintColor_.isValid())
        hintColor_ = QApplication::palette().color(QPalette::ToolTipBase);

    picture_ = QPixmap();
    // A picture named by map data must lie inside the program folder.
    const QString file = ExpandPathInside(QString(), data_.ImageFileName);
    if (!file.isEmpty() && QFileInfo(file).isFile())
        picture_.load(file);
    // The image list is used only when no file picture loaded, the list name is non-empty, the
    // index is not negative and a non-empty provider is registered under that name.
    if (picture_.isNull() && !data_.Images.isEmpty() && data_.ImageIndex >= 0) {
        const auto it = imageLists().constFind(data_.Images);
        if (it != imageLists().constEnd() && *it)
            picture_ = (*it)(data_.ImageIndex);
    }

    text_->SetMeasurer(measurer_);
    status_->SetMeasurer(measurer_);
    text_->SetFontColor(Qt::black);
    text_->SetText(data_.Text);
    const bool hasStatus = !data_.Status.isEmpty();
    status_->setVisible(hasStatus);
    if (hasStatus) {
        status_->SetFontColor(data_.Error ? QColor(0x80, 0, 0) : QColor(Qt::black));
        status_->SetText(data_.Status);
    }

    // The quadrant of the screen holding the pointer decides the side.
    QScreen *screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    tailLeft_ = globalPos.x() < area.center().x();
    tailAtTop_ = globalPos.y() < area.center().y();

    const QSize pic = picture_.isNull() ? QSize() : picture_.size();
    const QSize status = hasStatus ? status_->size() : QSize();
    // The displayers' sizes are read after SetText, which resizes each of them to its content, so
    // this must follow the texts being set.
    const QSize size = BalloonSize(pic, text_->size(), status, tailAtTop_);
    const int top = tailAtTop_ ? TailHeight : 0;
    const int bw = size.width() - ShadowOffset;
    const int bh = size.height() - TailHeight - (tailAtTop_ ? ShadowOffset : 0);
    // The height of the part above the separator: the taller of picture and text, each with its
    // 10-pixel margins.
    const int content = qMax(pic.height() + 20, text_->height() + 20);

    text_->move(10 + (pic.isEmpty() ? 0 : pic.width() + 10), top + 10);
    separatorY_ = hasStatus ? top + content : -1;
    if (hasStatus)
        status_->move(10, top + content + 10);

    // The balloon: outline with rounded corners plus the tail towards the
    // pointer, and a stippled shadow 8 pixels right and down.
    const QRectF body(0.5, top + 0.5, bw - 1, bh - 1);
    QPainterPath outline;
    outline.addRoundedRect(body, 10, 10);
    // The tip sits 15 pixels in from the body's left or right edge, and the base runs 15 pixels
    // further inward. The tail is therefore a right triangle whose upright side lies under the
    // tip.
    const int tipX = tailLeft_ ? 15 : bw - 15;
    const int baseX = tailLeft_ ? tipX + 15 : tipX - 15;
    QPolygonF tail;
    if (tailAtTop_)
        tail << QPointF(tipX, 0) << QPointF(tipX, top + 1) << QPointF(baseX, top + 1);
    else
        tail << QPointF(tipX, size.height() - 1) << QPointF(tipX, top + bh - 1) << QPointF(baseX, top + bh - 1);
    QPainterPath shape = outline;
    shape.addPolygon(tail);
    // Merges the rounded rectangle and the tail into one outline, so no seam is drawn between
    // them.
    shape = shape.simplified();

    balloon_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    balloon_.fill(Qt::transparent);
    {
        QPainter p(&balloon_);
        // The shadow is the outline shifted by ShadowOffset, minus the balloon's own shape, so it
        // appears only where the balloon does not cover it. Only every other pixel of it is set
        // black, in a checkerboard that shifts with the row's parity.
        const QPainterPath shadow = outline.translated(ShadowOffset, ShadowOffset).subtracted(shape);
        for (int y = 0; y < size.height(); ++y)
            for (int x = (y & 1); x < size.width(); x += 2)
                if (shadow.contains(QPointF(x + 0.5, y + 0.5)))
                    balloon_.setPixelColor(x, y, Qt::black);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::black);
        p.setBrush(hintColor_);
        p.drawPath(shape);
        if (!picture_.isNull()) {
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(10 - 3.5, top + 10 - 3.5, pic.width() + 6, pic.height() + 6), 4, 4);
            p.drawPixmap(10, top + 10, picture_);
        }
        if (separatorY_ >= 0)
            p.drawLine(10, separatorY_, bw - 11, separatorY_);
    }
    resize(size);
    // Without a compositor the window is cut to the balloon's pixels.
    setMask(QBitmap::fromImage(balloon_.createAlphaMask()));

    // The tail points at the pointer from a few pixels off: a balloon
    // mapped under the pointer would take it from the map, whose Leave
    // would take the balloon down again at once.
    const int wx = globalPos.x() - tipX;
    // wx puts the tail tip at the pointer's x. wy puts the balloon PointerGap below the pointer
    // when the tail is on top, and otherwise its whole height plus PointerGap above it.
    const int wy = tailAtTop_ ? globalPos.y() + PointerGap : globalPos.y() - size.height() - PointerGap;
    move(wx, wy);
    update();
}

void TSuperHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode copies the image's alpha as it is, so the transparent parts stay see-through
    // instead of blending over the window's old content.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, balloon_);
}

static QPointer<TSuperHint> g_instance;

TSuperHint *TSuperHint::Instance()
{
    return g_instance;
}

void TSuperHint::Install()
{
    if (g_instance)
        return;
    g_instance = new TSuperHint;
    qApp->installEventFilter(g_instance);
}

bool TSuperHint::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->toolTip().isEmpty())
            break;
        ShowHint(w->toolTip(), static_cast<QHelpEvent *>(event)->globalPos(), w);
        // Returning true keeps Qt's own tooltip from showing for that widget.
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        if (isVisible())
            hide();
        break;
    case QEvent::Leave:
        // A window opening under the pointer (another program's, a menu)
        // makes the source see a Leave too: only a pointer that is really
        // off the source takes the balloon away.
        if (watched == source_ && isVisible() && !source_->rect().contains(source_->mapFromGlobal(QCursor::pos())))
            hide();
        break;
    case QEvent::MouseMove:
        // Hides once the pointer is more than 4 pixels from where the hint was shown, counted as a
        // Manhattan distance. For example, 3 right and 2 down is 5, which hides the balloon.
        if (isVisible() && watched == source_
            && (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - shownAt_).manhattanLength() > 4)
            hide();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

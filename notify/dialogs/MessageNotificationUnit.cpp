/*
 * Shows the pop-up of a dispatch. DoMessageNotify keeps the lines in g_lines and builds a fresh
 * window with one bold label per line, green when the line's device exists and is alive and red
 * otherwise. It puts the window's bottom-right frame corner at the corner stored in the
 * notification options. Closing the window writes that corner back through remember. A change of
 * the stored settings rebuilds the window through Update. A click on a label reaches lineClicked
 * through the form's event filter.
 */
#include "MessageNotificationUnit.h"
#include "DebugUnit.h"

#include "DeviceUnit.h"
#include "MapsUnit.h"
#include "SysUnit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace MessageNotificationUnit {

namespace {

constexpr int kNotPlaced = 15466495;

std::vector<TMessageLine> g_lines;
QPointer<TMessageNotificationForm> g_form;

// The device of a line while its map is open and still holds it.
TDevice *deviceOf(const TMessageLine &line)
{
    // Null when the line's map is not open or no longer holds the device.
    TMap *map = MapsUnit::Maps().Find(line.MapSeqNo);
    return map ? map->Devices.FindByID(line.DeviceID) : nullptr;
}

// The area the corner must lie in: every screen together.
QRect desktop()
{
    QRect all;
    for (QScreen *s : QGuiApplication::screens())
        all = all.united(s->geometry());
    // With no screens at all, an 800x600 area stands in so the bounds checks in place still work.
    if (all.isEmpty())
        all = QRect(0, 0, 800, 600);
    return all;
}

QRect primary()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 800, 600);
}

void place(TMessageNotificationForm *form)
{
    TNotifyOptions &o = NotificationUnit::Options();
    const QRect all = desktop();
    // A corner outside the desktop (never placed, or a screen that became
    // smaller) moves in to 20 and 40 pixels from the primary screen's edges.
    if (o.MessageLeft == kNotPlaced || o.MessageLeft >= all.right() + 1 || o.MessageLeft <= all.left())
        o.MessageLeft = primary().right() + 1 - 20;
    // A corner on the desktop's left or top edge also counts as outside, because the comparisons
    // are inclusive. On a 1920x1080 primary screen at the origin, a reset corner becomes (1900,
    // 1040).
    if (o.MessageTop == kNotPlaced || o.MessageTop >= all.bottom() + 1 || o.MessageTop <= all.top())
        o.MessageTop = primary().bottom() + 1 - 40;
    const QSize frame = form->frameGeometry().size();
    // The stored corner is the window's bottom-right point. A frame of 300x100 with the corner at
    // (1900, 1040) is moved to (1600, 940).
    form->move(o.MessageLeft - frame.width(), o.MessageTop - frame.height());
}

} // namespace

void DoMessageNotify(const QString &caption, const std::vector<TMessageLine> *lines)
{
    // With null lines, the stored lines are shown again, so Update needs no copy of them.
    if (lines)
        g_lines = *lines;
    if (g_form) {
        // Replaced, not closed: the stored corner stays as it is.
        g_form->hide();
        // deleteLater rather than delete, because this runs from the old window's own settings
        // subscription (through Update), and deleting it there would destroy the object whose
        // handler is running.
        g_form->deleteLater();
        g_form = nullptr;
    }
    auto *form = new TMessageNotificationForm;
    g_form = form;
    form->setWindowTitle(caption);
    int width = 200;
    int height = 0;
    for (size_t i = 0; i < g_lines.size(); ++i) {
        TMessageLine &line = g_lines[i];
        TDevice *device = deviceOf(line);
        // Only a rebuild drops a device that has gone: the line keeps its text but loses its
        // device, so it shows red and a click finds nothing.
        if (!lines && !device)
            line.DeviceID = -1;
        auto *label = new QLabel(line.Text, form);
        label->setObjectName(QStringLiteral("lbLine%1").arg(i));
        label->setProperty("lineIndex", int(i));
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        const bool alive = device && device->Alive;
        label->setStyleSheet(alive ? QStringLiteral("color: rgb(0,128,0);") : QStringLiteral("color: rgb(255,0,0);"));
        label->setCursor(Qt::PointingHandCursor);
        label->adjustSize();
        label->move(8, 8 + int(i) * label->height());
        label->installEventFilter(form);
        form->Labels.push_back(label);
        width = std::max(width, label->geometry().right() + 1);
        height = std::max(height, label->geometry().bottom() + 1);
    }
    // Width is at least 200 and grows to the widest label, plus an 8-pixel margin on the right and
    // bottom to match the 8 on the left and top.
    form->setFixedSize(width + 8, height + 8);
    form->Timer1->stop();
    const TNotifyOptions &o = NotificationUnit::Options();
    // The window closes itself after MessageTimeOut seconds only when HideMessage is set;
    // otherwise it stays until the user closes it.
    if (o.HideMessage)
        form->Timer1->start(o.MessageTimeOut * 1000);
    place(form);
    form->show();
}

void Update()
{
    if (g_form)
        DoMessageNotify(g_form->windowTitle(), nullptr);
}

TMessageNotificationForm *Form() { return g_form; }
const std::vector<TMessageLine> &MessageLines() { return g_lines; }

void Destroy()
{
    Trace("MNU.DDestroy");
    delete g_form;
    g_lines.clear();
}

TJoin<void(TDevice *device)> SelectDeviceHook{"MessageNotificationUnit::SelectDeviceHook", TJoinBy::Window};

void lineClicked(int index)
{
    // A click after the lines were replaced or during shutdown does nothing. It also does nothing
    // unless the line's map is the current one, so the hook only ever gets a device of the map on
    // screen.
    if (IsClosing() || index < 0 || size_t(index) >= g_lines.size())
        return;
    const TMessageLine &line = g_lines[size_t(index)];
    TMap *current = MapsUnit::CurrentMap();
    if (!current || current->SeqNo != line.MapSeqNo)
        return;
    TDevice *device = current->Devices.FindByID(line.DeviceID);
    if (device && MessageNotificationUnit::SelectDeviceHook)
        MessageNotificationUnit::SelectDeviceHook(device);
}

} // namespace MessageNotificationUnit

TMessageNotificationForm::TMessageNotificationForm(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint)
{
    Trace("MNU.TMNF.FormCreate");
    setObjectName(QStringLiteral("MessageNotificationForm"));
    // Closing frees the window, and the QPointer g_form then turns null, so Form reports no
    // window.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    setPalette(p);
    // The frame of the window's face.
    setStyleSheet(QStringLiteral("TMessageNotificationForm { border: 1px solid palette(shadow); }"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // The single-shot timer's close also runs remember, so an automatic close stores the
        // corner too.
        if (!IsClosing())
            close();
    });
    // Stored options take effect on the window shown (its time-out).
    settingsNotice_.Subscribe([this](TSettingsFile file) {
        if (file == TSettingsFile::Notification && MessageNotificationUnit::Form() == this)
            MessageNotificationUnit::Update();
    });
}

TMessageNotificationForm::~TMessageNotificationForm()
{
    settingsNotice_.Unsubscribe();
}

void TMessageNotificationForm::remember()
{
    // closeEvent and done can both run for one close; the flag stores the corner once. A window
    // already replaced stores nothing.
    if (remembered_ || MessageNotificationUnit::Form() != this)
        return;
    remembered_ = true;
    TNotifyOptions &o = NotificationUnit::Options();
    const QRect r = frameGeometry();
    // The inverse of place: a frame at (1600, 940) of 300x100 stores (1900, 1040), so the next
    // window lands in the same spot.
    o.MessageLeft = r.x() + r.width();
    o.MessageTop = r.y() + r.height();
}

void TMessageNotificationForm::keyPressEvent(QKeyEvent *) { close(); }

void TMessageNotificationForm::closeEvent(QCloseEvent *event)
{
    Trace("MNU.TMNF.FormClose");
    remember();
    QDialog::closeEvent(event);
}

void TMessageNotificationForm::done(int result)
{
    remember();
    QDialog::done(result);
}

void TMessageNotificationForm::showEvent(QShowEvent *event)
{
    Trace("MNU.TMNF.FormShow");
    QDialog::showEvent(event);
    // On X11 the frame is known only once shown: place the window again.
    const TNotifyOptions &o = NotificationUnit::Options();
    const QSize frame = frameGeometry().size();
    move(o.MessageLeft - frame.width(), o.MessageTop - frame.height());
}

bool TMessageNotificationForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *label = qobject_cast<QLabel *>(watched)) {
            MessageNotificationUnit::lineClicked(label->property("lineIndex").toInt());
            // Returning true takes the release, so the label does nothing further with it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

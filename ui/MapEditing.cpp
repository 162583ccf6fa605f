/*
 * Connects the map view's mouse and key events to a TMapEditor, which holds the press, drag,
 * rubber band and line-drawing state, and answers the IMapEditView calls that editor makes back:
 * scrolling, repainting, pop-up menus, dialogs and the end of a line. The constructor installs an
 * event filter on the view and a Decorate hook that copies the editor's rubber band and the
 * trace-route hops into each paint; with a core it also registers the editing commands by name in
 * handlers_. A finished edit goes through Changed, which calls UndoRedoUnit::OnChanged, redraws
 * and refreshes the tabs and commands. Dialogs started from a click are put off with a zero-delay
 * timer and check for shutdown before they run.
 */
#include "MapEditing.h"

#include "ClipboardUnit.h"
#include "Config.h"
#include "DebugUnit.h"
#include "DevicePopup.h"
#include "GroupOperationsForm.h"
#include "GroupUnit.h"
#include "GrObjectsUnit.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "MainActions.h"
#include "MainFormUnit.h"
#include "MapDrawUnit.h"
#include "MapView.h"
#include "MapsUnit.h"
#include "NotificationFormUnit.h"
#include "SysUnit.h"
#include "TraceRoutePanel.h"
#include "UiHost.h"
#include "UndoRedoUnit.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QToolTip>

namespace {

// The editor's flags are shift, control and alt, in that order; any other modifier, such as Meta,
// is dropped.
TMapEditor::TKeys keysOf(Qt::KeyboardModifiers m)
{
    return {bool(m & Qt::ShiftModifier), bool(m & Qt::ControlModifier), bool(m & Qt::AltModifier)};
}

// Every button that is neither right nor middle, including extra mouse buttons, is passed on as
// Left.
TMapEditor::TButton buttonOf(Qt::MouseButton b)
{
    return b == Qt::RightButton ? TMapEditor::Right : b == Qt::MiddleButton ? TMapEditor::Middle : TMapEditor::Left;
}

} // namespace

// The form's PaintBox1 must already exist, since it is used here directly; form_ and core_ are set
// before editor_ because they are declared first.
TMapEditing::TMapEditing(TQuorvelMainForm *form, TQuorvelMainCore *core)
    : QObject(form), form_(form), core_(core), editor_(*this)
{
    setObjectName(QStringLiteral("MapEditing"));
    popup_ = new TDevicePopup(form, core, this);
    traceRoute_ = new TTraceRoutePanel(form, core);
    form_->PaintBox1->installEventFilter(this);
    // Hints follow the pointer without a button held.
    form_->PaintBox1->setMouseTracking(true);
    // Runs on each paint of the view, so the drawn band and trace route are always those of the
    // editor and the panel at that moment.
    form_->PaintBox1->Decorate = [this](MapDraw::TDrawOptions &options) {
        options.RubberBand = editor_.RubberBand();
        options.BandFrom = editor_.BandFrom();
        options.BandTo = editor_.BandTo();
        options.TraceRoute = traceRoute_->Hops();
    };
    // Without a core: a window made only for its texts (MainFormUnit.h).
    if (core)
        installHandlers();
}

// The window deletes this first, while the map view is still there: the
// view's last events and paints must not reach an editing that is gone.
TMapEditing::~TMapEditing()
{
    form_->PaintBox1->removeEventFilter(this);
    // Cleared so that a later paint of the view cannot call a hook that captures this deleted
    // object.
    form_->PaintBox1->Decorate = nullptr;
}

// False when there is no current map, when the map is in view mode or when the lock is on; the
// arrow keys and the editor use it before moving anything.
bool TMapEditing::EnableMoving() const
{
    const TMap *map = MapsUnit::CurrentMap();
    return map && map->EditMode && !LockUnit::State().Locked;
}

QPoint TMapEditing::ScrollPosition() const
{
    return form_->PaintBox1->ScrollPosition();
}

void TMapEditing::SetScrollPosition(const QPoint &pos)
{
    form_->PaintBox1->SetScrollPosition(pos);
}

// In map coordinates: the scroll offset as top-left and the viewport's size; scrolled to (100,40)
// with an 800x600 viewport gives x 100 to 899 and y 40 to 639.
QRect TMapEditing::VisibleArea() const
{
    return QRect(ScrollPosition(), form_->ScrollBox1->viewport()->size());
}

// The bound-display flags of the current map are brought up to date before the view draws, so the
// drawing shows them as they now are.
void TMapEditing::Repaint()
{
    if (TMap *map = MapsUnit::CurrentMap())
        MapEditModel::UpdateShowAsBinded(*map);
    form_->PaintBox1->RepaintDeviceWindow();
}

void TMapEditing::ShowPopupMenu(const QPoint &point)
{
    popup_->ShowPopupMenu(point, editor_.Hit());
}

// Only the ID is captured: by the time the deferred call runs the device may be gone, so it is
// looked up again and nothing runs if the current map has no device with that ID.
void TMapEditing::DeviceDoubleClick(TDevice *device)
{
    // The implicit grab of the click ends before a dialog or another map opens.
    const int id = device->ID;
    QTimer::singleShot(0, this, [this, id] {
        if (IsClosingOrNotStarted() || !MapsUnit::CurrentMap())
            return;
        if (TDevice *d = MapsUnit::CurrentMap()->Devices.FindByID(id))
            popup_->RunDefault(d);
    });
}

// The line is left in LineUnit's Found slot before the deferred actCfgLine runs through the popup,
// the same way the pop-up menu's command gets it.
void TMapEditing::ConfigureLine(TPolyLine *line)
{
    LineUnit::Found().Line = line;
    QTimer::singleShot(0, this, [this] {
        if (!IsClosingOrNotStarted())
            popup_->RunFromPopup(QStringLiteral("actCfgLine"));
    });
}

void TMapEditing::ConfigureLabel(TGrLabel *label)
{
    GrLabelUnit::Found().Label = label;
    QTimer::singleShot(0, this, [this] {
        if (!IsClosingOrNotStarted())
            popup_->RunFromPopup(QStringLiteral("actCfgLabel"));
    });
}

void TMapEditing::Status(const QString &text)
{
    core_->Status(text);
}

// Undoes the cross cursor set by actAddLine, and restarts the core's cycle.
void TMapEditing::LineEnded()
{
    form_->PaintBox1->unsetCursor();
    core_->Cycle().Reset();
}

// False when no notification dialog is waiting for a device, so the editor treats the click as
// usual; true means the click was taken as the pick.
bool TMapEditing::DevicePicked()
{
    if (!NotifyDialogs::ChangingDevice())
        return false;
    // The rules dialog comes back with the device selected now, once the
    // click is over.
    QTimer::singleShot(0, this, [] {
        if (!IsClosingOrNotStarted())
            NotifyDialogs::ChangeData(nullptr, nullptr, false);
    });
    return true;
}

// Order matters: the undo step is recorded first, then the view, tabs and commands are refreshed
// from the changed map.
void TMapEditing::Changed()
{
    UndoRedoUnit::OnChanged();
    form_->PaintBox1->RepaintDeviceWindow();
    form_->UpdateMapsTabs(core_->MapTabs());
    form_->UpdateActionsState();
}

// Only events of the map view are handled; the mouse events it handles return true so the view
// does not act on them a second time.
bool TMapEditing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != form_->PaintBox1)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Pictures hold still while something may be dragged over them.
        if (!editor_.DrawingLine())
            form_->SetAnimated(false);
        editor_.Press(e->position().toPoint(), e->globalPosition().toPoint(), buttonOf(e->button()),
                      keysOf(e->modifiers()));
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // The position panel shows view coordinates as x:y, for example 120:45.
        form_->PositionPanel->setText(
            QStringLiteral("%1:%2").arg(e->position().toPoint().x()).arg(e->position().toPoint().y()));
        editor_.Move(e->position().toPoint(), e->globalPosition().toPoint(), keysOf(e->modifiers()));
        // A new hint replaces the one showing.
        const std::optional<QString> hint = editor_.Hover(e->position().toPoint());
        if (hint && *hint != form_->PaintBox1->toolTip()) {
            QToolTip::hideText();
            form_->PaintBox1->setToolTip(*hint);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Before the release's work: a pop-up menu may open from it.
        form_->SetAnimated(true);
        editor_.Release(e->position().toPoint(), buttonOf(e->button()), keysOf(e->modifiers()));
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        editor_.DoubleClick(e->position().toPoint());
        return true;
    }
    case QEvent::KeyPress:
        // keyPress returns false for keys it does not take, so the view still gets them.
        return keyPress(static_cast<QKeyEvent *>(event));
    default:
        return QObject::eventFilter(watched, event);
    }
}

// Checks run in order: shutdown, a line being drawn, no map or Alt held (not handled); then F2,
// Page Up and Down, the arrows and Enter.
bool TMapEditing::keyPress(QKeyEvent *event)
{
    Trace("ME.TME.keyPress");
    if (IsClosingOrNotStarted())
        return false;
    if (editor_.DrawingLine()) {
        // A key with text (Escape and Enter too) gives the line up; arrows
        // and modifiers alone leave it.
        if (!event->text().isEmpty()) {
            editor_.CancelLine();
            return true;
        }
    }
    TMap *map = MapsUnit::CurrentMap();
    if (!map || (event->modifiers() & Qt::AltModifier))
        return false;
    const int key = event->key();
    // Configures only when exactly one device is selected; with none or several the key is still
    // consumed and nothing happens.
    if (key == Qt::Key_F2) {
        TDevice *single = nullptr;
        int count = 0;
        for (TDevice *d : map->Devices)
            if (d->Selected) {
                single = d;
                ++count;
            }
        if (count == 1 && single->Configure(true)) {
            if (IMainWindow *w = MapHooks::MainWindow())
                w->OnGroupOrDeviceChanged();
            Changed();
        }
        return true;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // other is true when Shift or Ctrl is held, which swaps which scroll bar moves.
        pageScroll(key == Qt::Key_PageDown, event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        if (mods == Qt::NoModifier) {
            // Plain arrows scroll 20 pixels, for example Left from (100,40) asks for (80,40).
            SetScrollPosition(ScrollPosition() + QPoint(dx, dy) * 20);
            return true;
        }
        // With Shift or Ctrl held but moving not allowed, the key is still consumed so the view
        // does not scroll.
        if (!EnableMoving())
            return true;
        // Ctrl alone moves the selection 10 units; Shift, or Shift with Ctrl, moves it 1, since
        // only Ctrl alone equals ControlModifier.
        const int step = mods == Qt::ControlModifier ? 10 : 1;
        MapEditModel::TLinkedNodes linked;
        if (MapEditModel::MoveSelection(*map, nullptr, dx * step, dy * step, true, false, linked))
            Changed();
        return true;
    }
    // Acts on the first selected object only, devices before lines before labels; in view mode a
    // device runs its default popup command instead of its dialog; the key is consumed even with
    // nothing selected.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        for (TDevice *d : map->Devices) {
            if (!d->Selected)
                continue;
            if (map->EditMode) {
                if (d->Configure(false))
                    Changed();
            } else {
                popup_->RunDefault(d);
            }
            return true;
        }
        for (const auto &l : map->Lines)
            if (l->Selected) {
                if (l->Configure())
                    Changed();
                return true;
            }
        for (const auto &l : map->GrLabels)
            if (l->Selected) {
                if (l->Configure())
                    Changed();
                return true;
            }
        return true;
    }
    return false;
}

void TMapEditing::pageScroll(bool down, bool other)
{
    QScrollBar *v = form_->ScrollBox1->verticalScrollBar();
    QScrollBar *h = form_->ScrollBox1->horizontalScrollBar();
    // Without a modifier the upright bar when it shows, else the other one.
    QScrollBar *bar = v->isVisible() ? v : h;
    if (other)
        bar = bar == v ? h : v;
    if (!bar->isVisible())
        return;
    // Nineteen steps of a twentieth of the page: the last twentieth stays
    // in view.
    const int page = bar == v ? form_->ScrollBox1->viewport()->height() : form_->ScrollBox1->viewport()->width();
    const int to = std::clamp(bar->value() + (down ? 1 : -1) * 19 * (page / 20), bar->minimum(), bar->maximum());
    // Stopping the running glide deletes it, since it was started with DeleteWhenStopped, and the
    // QPointer then becomes null.
    if (pageScroll_)
        pageScroll_->stop();
    pageScroll_ = new QVariantAnimation(this);
    pageScroll_->setStartValue(bar->value());
    pageScroll_->setEndValue(to);
    // The glide starts from the bar's current value and ends at the target clamped to the bar's
    // range.
    pageScroll_->setDuration(190);
    connect(pageScroll_, &QVariantAnimation::valueChanged, bar, [bar](const QVariant &v) { bar->setValue(v.toInt()); });
    pageScroll_->start(QAbstractAnimation::DeleteWhenStopped);
}

// The change returns false when there was nothing to do; the message is then shown only when a key
// was given, and no undo step is made.
void TMapEditing::geometry(const std::function<bool(TMap &)> &change, const char *nothingKey)
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map || !LockUnit::CheckCanClose())
        return;
    // The configured LinkLines setting is copied into DeviceUnit before each change, so the change
    // works with the current setting.
    DeviceUnit::LinkLines() = Config::Values().LinkLines;
    if (!change(*map)) {
        if (nothingKey)
            UiHost().ShowError(Msg(QLatin1String(nothingKey)));
        return;
    }
    Changed();
}

// While a line is being drawn, Delete only gives that line up and deletes nothing.
void TMapEditing::deleteSelected(bool confirm)
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    if (editor_.DrawingLine()) {
        editor_.CancelLine();
        return;
    }
    Status(Msg(QStringLiteral("Deleting")));
    // Each confirmation is asked as a yes/no question whose text is looked up by its message key.
    const auto result = MapEditModel::DeleteSelected(
        *map, confirm, [](const QString &key) { return UiHost().AskYesNo(Msg(key)); });
    // The editor's hit is cleared because it may refer to an object just deleted.
    editor_.ClearHit();
    if (result == MapEditModel::TDeleteResult::NothingSelected)
        UiHost().ShowError(Msg(QStringLiteral("NoSelected")));
    else if (result == MapEditModel::TDeleteResult::Deleted)
        Changed();
    // These run whatever the result, even when nothing was selected or the user said no.
    traceRoute_->UpdateTraceRouteDevices();
    Repaint();
    core_->Cycle().Reset();
}

// The group is looked up by ID; an unknown group, no map or a refused lock check adds nothing.
void TMapEditing::AddDevice(int groupID)
{
    Trace("ME.TME.AddDevice");
    TMap *map = MapsUnit::CurrentMap();
    TGroup *group = GroupUnit::Groups().Find(groupID);
    if (!map || !group || !LockUnit::CheckCanClose())
        return;
    auto device = std::make_unique<TDevice>();
    // A group with PollMode 1 names the device after itself; any other takes the "%Address" text.
    device->Name = group->PollMode == 1 ? group->Name : QStringLiteral("%Address");
    device->GroupID = group->ID;
    device->ID = map->Devices.NewID();
    // The device is placed at the editor's last press point, where the pop-up menu that adds it
    // was opened.
    device->Left = editor_.PressPoint().x();
    device->Top = editor_.PressPoint().y();
    popup_->SetLastAddedType(group->ID);
    TGrObjects(*map).ClearSelected();
    device->SetSelected(true);
    // The map takes ownership; the ID is kept because the dialog below may change the map, so the
    // device is found again by ID afterwards.
    TDevice *added = map->Devices.Add(std::move(device));
    map->Devices.Sort();
    added->LinkGroup();
    added->Update();
    const int id = added->ID;
    // Rejecting the dialog removes the device again and makes no undo step, so a cancel leaves no
    // trace; during shutdown nothing more is done.
    const bool accepted = added->Configure();
    if (IsClosing())
        return;
    TDevice *d = map->Devices.FindByID(id);
    if (!d)
        return;
    if (!accepted) {
        MapsUnit::DeleteDevice(*map, d);
        Repaint();
        return;
    }
    if (IMainWindow *w = MapHooks::MainWindow())
        w->OnGroupOrDeviceChanged();
    Changed();
}

void TMapEditing::installHandlers()
{
    using MapEditModel::TAlign;
    // Each command is registered under its action name in handlers_.
    const auto set = [this](const char *name, ActionsUnit::THandler h) { handlers_.Set(QLatin1String(name), h); };
    set("actCut", [this] {
        TMap *map = MapsUnit::CurrentMap();
        if (!map || !LockUnit::CheckCanClose())
            return;
        ClipboardUnit::CopyToClipboard(true);
        MapEditModel::DeleteSelected(*map, false, {});
        editor_.ClearHit();
        Changed();
    });
    set("actDelete", [this] {
        if (LockUnit::CheckCanClose())
            deleteSelected(true);
    });
    set("actSelectAll", [this] {
        if (TMap *map = MapsUnit::CurrentMap())
            MapEditModel::SelectAll(*map);
        // The map is drawn again even when there is no current map.
        Repaint();
    });
    set("actAddLine", [this] {
        if (!LockUnit::CheckCanClose())
            return;
        // The hint is cleared and the cross cursor stays until LineEnded.
        form_->PaintBox1->setToolTip(QString());
        form_->PaintBox1->setCursor(Qt::CrossCursor);
        editor_.StartLine();
    });
    set("actAddLabel", [this] {
        TMap *map = MapsUnit::CurrentMap();
        if (!map || !LockUnit::CheckCanClose())
            return;
        auto label = std::make_unique<TGrLabel>();
        label->Left = editor_.PressPoint().x();
        label->Top = editor_.PressPoint().y();
        // A cancelled label dialog drops the label before it is added, so the map is not changed.
        if (!label->Configure())
            return;
        TGrObjects(*map).ClearSelected();
        label->SetSelected(true);
        map->GrLabels.push_back(std::move(label));
        Changed();
    });
    // Each align command goes through geometry with the NoSelectedDevices message shown when Align
    // reports nothing to do.
    const struct {
        const char *name;
        TAlign how;
    } aligns[] = {{"actAlignLeft", TAlign::Left},          {"actAlignRight", TAlign::Right},
                  {"actAlignTop", TAlign::Top},            {"actAlignBottom", TAlign::Bottom},
                  {"actAlignCenterHor", TAlign::CenterHor}, {"actAlignCenterVert", TAlign::CenterVert}};
    for (const auto &a : aligns) {
        const TAlign how = a.how;
        set(a.name, [this, how] {
            geometry(
                [how](TMap &map) {
                    if (Config::Values().LinkLines)
                        MapEditModel::LinkLinesToDevices(map);
                    return MapEditModel::Align(map, how);
                },
                "NoSelectedDevices");
        });
    }
    for (const bool horizontal : {true, false}) {
        set(horizontal ? "actArrangeByHorizontal" : "actArrangeByVertical", [this, horizontal] {
            // Arrange gives no message key, so a false result shows nothing; rotate, mirror and
            // flip below return true through the comma, so they always make an undo step.
            geometry([horizontal](TMap &map) {
                if (Config::Values().LinkLines)
                    MapEditModel::LinkLinesToDevices(map);
                return MapEditModel::Arrange(map, horizontal, Config::Values().ArrangeByLabels);
            });
        });
    }
    set("actAlignToGrid", [this] { geometry([](TMap &map) { return MapEditModel::AlignToGrid(map); }); });
    set("actRotateClockwise", [this] { geometry([](TMap &map) { return MapEditModel::Rotate(map, true), true; }); });
    set("actRotateCounterClockwise",
        [this] { geometry([](TMap &map) { return MapEditModel::Rotate(map, false), true; }); });
    set("actMirror", [this] { geometry([](TMap &map) { return MapEditModel::Mirror(map), true; }); });
    set("actFlip", [this] { geometry([](TMap &map) { return MapEditModel::Flip(map), true; }); });
    set("actCenterLines",
        [this] { geometry([](TMap &map) { return MapEditModel::CenterLines(map); }, "NoSelectedDevices"); });
    // Undo and redo give up a line being drawn first.
    for (const char *name : {"actUndo", "actRedo"}) {
        // The names are pointers, so they are compared as strings, not by address.
        const bool undo = QLatin1String(name) == QLatin1String("actUndo");
        set(name, [this, undo] {
            // Undo and redo do not go through Changed, so no new undo step is recorded; the hit is
            // cleared and the view's maximum position recomputed, since the map's objects may have
            // changed.
            editor_.CancelLine();
            if (undo)
                UndoRedoUnit::Undo();
            else
                UndoRedoUnit::Redo();
            editor_.ClearHit();
            traceRoute_->UpdateTraceRouteDevices();
            form_->PaintBox1->UpdateMaxPos();
            form_->PaintBox1->RepaintDeviceWindow();
            form_->UpdateMapsTabs(core_->MapTabs());
            form_->UpdateActionsState();
        });
    }
}

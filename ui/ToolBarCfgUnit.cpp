/*
 * Lets the user customise the tool bars: it builds the dialog, keeps its check boxes in step with
 * Config::Values, and lists the commands of each menu from ActionsUnit's table. Drag and drop all
 * runs through one event filter. That filter sits on the command list's viewport, on each tool bar
 * and on each tool bar's button widgets. A press followed by a move past the drag distance records
 * the dragged item in dragged_ and hands it to runDrag. A drop on a tool bar, or the end of a drag
 * with no drop, then goes through EndDrag. Execute keeps SetSuspended on while the dialog is shown
 * and saves the settings afterwards.
 */
#include "ToolBarCfgUnit.h"
#include "DebugUnit.h"

#include "ActionsUnit.h"
#include "Config.h"
#include "FormTextsUnit.h"
#include "LanguageUnit.h"
#include "MainActions.h"
#include "SysUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tool bars accept a drag only when it carries this format. The payload is dragged_ in UTF-8, but
// EndDrag reads dragged_ itself, not the payload.
constexpr char kMime[] = "application/x-quorvel-toolbutton";

} // namespace

TToolBarCfgForm::TToolBarCfgForm(TMainActions *actions, QWidget *parent) : QDialog(parent), actions_(actions)
{
    Trace("TBCU.TTBCF.FormCreate");
    setObjectName(QStringLiteral("ToolBarCfgForm"));
    setWindowTitle(QStringLiteral("Customize"));
    auto *layout = new QGridLayout(this);

    auto *barsBox = new QGroupBox(QStringLiteral("Toolbars"), this);
    barsBox->setObjectName(QStringLiteral("gbToolbars"));
    auto *barsLayout = new QVBoxLayout(barsBox);
    edToolbars = new QListWidget(barsBox);
    edToolbars->setObjectName(QStringLiteral("edToolbars"));
    barsLayout->addWidget(edToolbars);
    cbFlat = new QCheckBox(QStringLiteral("&Flat buttons"), barsBox);
    cbFlat->setObjectName(QStringLiteral("cbFlat"));
    cbHints = new QCheckBox(QStringLiteral("Show &hints"), barsBox);
    cbHints->setObjectName(QStringLiteral("cbHints"));
    cbShortCuts = new QCheckBox(QStringLiteral("Show &shortcut keys in hints"), barsBox);
    cbShortCuts->setObjectName(QStringLiteral("cbShortCuts"));
    barsLayout->addWidget(cbFlat);
    barsLayout->addWidget(cbHints);
    barsLayout->addWidget(cbShortCuts);
    layout->addWidget(barsBox, 0, 0);

    auto *commandsBox = new QGroupBox(QStringLiteral("Commands"), this);
    commandsBox->setObjectName(QStringLiteral("gbCommands"));
    auto *commandsLayout = new QGridLayout(commandsBox);
    auto *note = new QLabel(QStringLiteral("Drag a command onto a toolbar to add a button; drag a button off "
                                           "its toolbar to remove it."),
                            commandsBox);
    note->setObjectName(QStringLiteral("lbDragNote"));
    note->setWordWrap(true);
    commandsLayout->addWidget(note, 0, 0, 1, 2);
    edCategories = new QListWidget(commandsBox);
    edCategories->setObjectName(QStringLiteral("edCategories"));
    edCategories->setMaximumWidth(120);
    edActions = new QListWidget(commandsBox);
    edActions->setObjectName(QStringLiteral("edActions"));
    edActions->setIconSize(QSize(16, 16));
    edActions->setMinimumWidth(240);
    // Presses and moves on the command list go through eventFilter, so dragging a command uses the
    // same code path as dragging a button.
    edActions->viewport()->installEventFilter(this);
    commandsLayout->addWidget(edCategories, 1, 0);
    commandsLayout->addWidget(edActions, 1, 1);
    lbHint = new QLabel(commandsBox);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    commandsLayout->addWidget(lbHint, 2, 0, 1, 2);
    layout->addWidget(commandsBox, 0, 1);
    layout->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    btReset = new QPushButton(QStringLiteral("&Reset"), this);
    btReset->setObjectName(QStringLiteral("btReset"));
    btClose = new QPushButton(QStringLiteral("&Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    buttons->addWidget(btReset);
    buttons->addStretch(1);
    buttons->addWidget(btClose);
    layout->addLayout(buttons, 1, 0, 1, 2);
    resize(660, 400);

    // Fill blocks this list's signals, so this runs only on the user's clicks. A bar is changed
    // only when its visibility differs from the check: a checked item (shown true) with a hidden
    // bar calls setVisible(true), and an unchanged state leaves the layout unmarked.
    connect(edToolbars, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        QToolBar *bar = actions_->ToolBar(item->data(Qt::UserRole).toString());
        const bool shown = item->checkState() == Qt::Checked;
        if (bar && bar->isHidden() == shown) {
            bar->setVisible(shown);
            actions_->SetLayoutChanged();
            actions_->UpdateActionsToolBar();
        }
    });
    // All three options are written from the check boxes together, whichever one was clicked, and
    // the shortcut box is enabled only while hints are on.
    const auto options = [this] {
        Trace("TBCU.TTBCF.cbOptionsClick");
        TConfigValues &config = Config::Values();
        config.FlatToolBar = cbFlat->isChecked();
        config.ToolBarHints = cbHints->isChecked();
        config.HintShortCuts = cbShortCuts->isChecked();
        cbShortCuts->setEnabled(cbHints->isChecked());
        actions_->ApplyToolBarOptions();
    };
    for (QCheckBox *box : {cbFlat, cbHints, cbShortCuts})
        connect(box, &QCheckBox::clicked, this, options);
    connect(edCategories, &QListWidget::currentRowChanged, this, [this] { fillActions(); });
    connect(edActions, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        const ActionsUnit::TActionDef *def = item ? ActionsUnit::Find(item->data(Qt::UserRole).toString()) : nullptr;
        lbHint->setText(def ? actions_->ToolHint(actions_->GetActionByName(def->Name)) : QString());
    });
    // The filters come off before the reset and go back on afterwards, so every button present
    // after it carries the filter. The lists are refilled only when ResetToolBars returns true.
    connect(btReset, &QPushButton::clicked, this, [this] {
        Trace("TBCU.TTBCF.btResetClick");
        setButtonsDraggable(false);
        if (actions_->ResetToolBars())
            Fill();
        setButtonsDraggable(true);
    });
    connect(btClose, &QPushButton::clicked, this, &QDialog::close);
    // Buttons made while the dialog is open are draggable too.
    connect(actions_, &TMainActions::ToolBarsChanged, this, [this] { setButtonsDraggable(true); });
    // Fill runs before the filters are installed, so the lists show the tool bars as they are when
    // the dialog opens.
    Fill();
    setButtonsDraggable(true);
    if (Strings)
        ProcessForm(*Strings, this);
}

// Takes the filter off every tool bar and button and turns off their drops, so none of them keeps
// reporting to a deleted form.
TToolBarCfgForm::~TToolBarCfgForm()
{
    setButtonsDraggable(false);
}

// WA_DeleteOnClose is false, so closing only hides the form and it is deleted below. The QPointer
// turns null if the form is destroyed while the loop runs.
void TToolBarCfgForm::Execute(TMainActions *actions, QWidget *parent)
{
    QPointer<TToolBarCfgForm> form = new TToolBarCfgForm(actions, parent);
    form->setWindowModality(Qt::NonModal);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    actions->SetSuspended(true);
    form->show();
    QEventLoop loop;
    connect(form.data(), &QDialog::finished, &loop, &QEventLoop::quit);
    connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    // Each quit from finished or aboutToQuit re-tests this condition; the loop is entered again
    // only while the form still exists, is visible and the program is not closing.
    while (form && form->isVisible() && !IsClosing())
        loop.exec();
    delete form.data();
    actions->SetSuspended(false);
    // A program closing meanwhile has saved and freed its settings already.
    if (IsClosing())
        return;
    Config::SaveConfig();
    actions->UpdateActionsToolBar();
}

void TToolBarCfgForm::Fill()
{
    // Without this blocker, checking each new item would fire the itemChanged handler and call
    // setVisible on the bars.
    const QSignalBlocker block(edToolbars);
    edToolbars->clear();
    for (QToolBar *bar : actions_->ToolBars()) {
        auto *item = new QListWidgetItem(bar->windowTitle(), edToolbars);
        item->setData(Qt::UserRole, bar->objectName());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(bar->isHidden() ? Qt::Unchecked : Qt::Checked);
    }
    const TConfigValues &config = Config::Values();
    cbFlat->setChecked(config.FlatToolBar);
    cbHints->setChecked(config.ToolBarHints);
    cbShortCuts->setChecked(config.HintShortCuts);
    cbShortCuts->setEnabled(config.ToolBarHints);
    // The lists show the window's menus and commands as they read now, in
    // the language chosen: they are no texts of this dialog's own.
    const QSignalBlocker blockCategories(edCategories);
    edCategories->clear();
    for (const QString &menu : ActionsUnit::Menus()) {
        const QMenu *shown = actions_->Menu(menu);
        auto *item = new QListWidgetItem(shown ? ActionsUnit::StripAccelerator(shown->title()) : menu, edCategories);
        item->setData(Qt::UserRole, menu);
    }
    // With the categories' signals blocked, this does not trigger fillActions, hence the explicit
    // call below.
    edCategories->setCurrentRow(0);
    fillActions();
}

// The separator entry always comes first, followed by each command whose menu matches the current
// category. With no current category the list stays empty.
void TToolBarCfgForm::fillActions()
{
    edActions->clear();
    const QListWidgetItem *category = edCategories->currentItem();
    if (!category)
        return;
    auto *separator = new QListWidgetItem(Msg(QStringLiteral("ToolBarSeparator")), edActions);
    separator->setData(Qt::UserRole, ToolBarLayout::Separator);
    for (const ActionsUnit::TActionDef &def : ActionsUnit::Table()) {
        if (def.Menu != category->data(Qt::UserRole).toString())
            continue;
        QAction *a = actions_->GetActionByName(def.Name);
        // The second of a pair of commands shows its key after a tab.
        const QString caption = a->text().section(QLatin1Char('\t'), 0, 0);
        auto *item = new QListWidgetItem(a->icon(), ActionsUnit::StripAccelerator(caption), edActions);
        item->setData(Qt::UserRole, def.Name);
    }
}

// Each button's filter is removed before it is installed, so a widget holds one installation
// however often this runs, and buttons created since the last call pick it up.
void TToolBarCfgForm::setButtonsDraggable(bool on)
{
    for (QToolBar *bar : actions_->ToolBars()) {
        bar->setAcceptDrops(on);
        if (on)
            bar->installEventFilter(this);
        else
            bar->removeEventFilter(this);
        for (QAction *a : bar->actions()) {
            if (QWidget *w = bar->widgetForAction(a)) {
                w->removeEventFilter(this);
                if (on)
                    w->installEventFilter(this);
            }
        }
    }
}

void TToolBarCfgForm::StartActionDrag(const QString &item)
{
    dragged_ = item;
}

// An index out of range, such as -1 from a failed indexOf, does nothing. A separator is deleted
// because EndDrag inserts a fresh one. A command's action is only removed from the bar, and
// EndDrag looks it up again by its object name.
void TToolBarCfgForm::StartButtonDrag(QToolBar *bar, int index)
{
    const QList<QAction *> list = bar->actions();
    if (index < 0 || index >= list.size())
        return;
    QAction *a = list[index];
    dragged_ = a->isSeparator() ? ToolBarLayout::Separator : a->objectName();
    bar->removeAction(a);
    if (a->isSeparator())
        delete a;
    actions_->SetLayoutChanged();
}

// dragged_ is cleared first, so Dragging() is false from here on. With no target, or nothing
// dragged, the function stops, which leaves a button that was dragged off its bar removed.
void TToolBarCfgForm::EndDrag(QToolBar *target, int index)
{
    const QString item = dragged_;
    dragged_.clear();
    if (!target || item.isEmpty())
        return;
    const QList<QAction *> list = target->actions();
    // An index of -1 or one past the end gives null, which inserts at the end of the bar.
    QAction *before = index >= 0 && index < list.size() ? list[index] : nullptr;
    if (item == ToolBarLayout::Separator) {
        target->insertSeparator(before);
    } else if (QAction *a = actions_->GetActionByName(item)) {
        // Dropping a command just before its own button leaves the bar as it is.
        if (a == before)
            return;
        target->insertAction(before, a);
    }
    actions_->SetLayoutChanged();
    actions_->ApplyToolBarOptions();
    // Re-run so the button widget just made for the inserted action gets the filter.
    setButtonsDraggable(true);
}

// Returns the first visible button whose centre lies past pos along the bar's direction. For
// example, horizontal centres at x 12, 36 and 60 with a drop at x 40 give index 2, and a drop past
// every centre gives -1. Skipped actions still count in the index.
int TToolBarCfgForm::dropIndex(QToolBar *bar, const QPoint &pos)
{
    const QList<QAction *> list = bar->actions();
    for (int i = 0; i < list.size(); ++i) {
        const QWidget *w = bar->widgetForAction(list[i]);
        if (!w || !w->isVisible())
            continue;
        const QRect r = w->geometry();
        const bool horizontal = bar->orientation() == Qt::Horizontal;
        if (horizontal ? pos.x() < r.center().x() : pos.y() < r.center().y())
            return i;
    }
    return -1;
}

void TToolBarCfgForm::runDrag(QWidget *source)
{
    // exec blocks until the drag ends; the Drop case sets dropped_ on the way.
    auto *drag = new QDrag(source);
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kMime), dragged_.toUtf8());
    drag->setMimeData(mime);
    if (QAction *a = actions_->GetActionByName(dragged_))
        drag->setPixmap(a->icon().pixmap(24, 24));
    dropped_ = false;
    drag->exec(Qt::MoveAction);
    // With no drop on a tool bar, the drag is ended with no target, so a button taken off a bar
    // stays off.
    if (!dropped_)
        EndDrag(nullptr, -1);
}

bool TToolBarCfgForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    auto *bar = qobject_cast<QToolBar *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Presses on the tool bars themselves are ignored. A button press is swallowed so it
        // cannot trigger its command, while a press on the list passes through so selection still
        // works.
        if (me->button() == Qt::LeftButton && !bar) {
            pressed_ = widget;
            pressPos_ = me->position().toPoint();
            // A button pressed while customising only starts a drag.
            return watched != edActions->viewport() && qobject_cast<QToolButton *>(watched);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // The release of the pressed button is swallowed as well, so no click completes.
        if (pressed_ == widget && qobject_cast<QToolButton *>(watched)) {
            pressed_ = nullptr;
            return true;
        }
        pressed_ = nullptr;
        break;
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // The drag starts only on the widget that was pressed, with the left button held, once the
        // move reaches the drag distance. With a distance of 10, a move of (4, 5) sums to 9 and
        // does not start it.
        if (pressed_ != widget || !(me->buttons() & Qt::LeftButton) ||
            (me->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
            break;
        // pressed_ is cleared before the blocking drag, so events during the drag cannot start a
        // second one.
        pressed_ = nullptr;
        if (watched == edActions->viewport()) {
            const QListWidgetItem *item = edActions->itemAt(pressPos_);
            // A press on an empty part of the list starts nothing but is still consumed.
            if (!item)
                return true;
            StartActionDrag(item->data(Qt::UserRole).toString());
            runDrag(edActions);
            return true;
        }
        if (auto *button = qobject_cast<QToolButton *>(watched)) {
            auto *owner = qobject_cast<QToolBar *>(button->parentWidget());
            if (!owner || !button->defaultAction())
                break;
            StartButtonDrag(owner, int(owner->actions().indexOf(button->defaultAction())));
            runDrag(owner);
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Only tool bars accept the drag, and only when it carries kMime; anywhere else the drag
        // is refused.
        if (bar) {
            auto *de = static_cast<QDropEvent *>(event);
            // Only buttons are taken.
            if (de->mimeData()->hasFormat(QLatin1String(kMime))) {
                de->acceptProposedAction();
                return true;
            }
        }
        break;
    case QEvent::Drop:
        if (bar) {
            auto *de = static_cast<QDropEvent *>(event);
            if (de->mimeData()->hasFormat(QLatin1String(kMime))) {
                de->acceptProposedAction();
                // dropped_ is set before EndDrag, so runDrag does not end the same drag a second
                // time with no target.
                dropped_ = true;
                EndDrag(bar, dropIndex(bar, de->position().toPoint()));
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

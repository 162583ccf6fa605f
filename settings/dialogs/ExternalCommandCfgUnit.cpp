/*
 * Edits one external command: its comment, application and parameters, and the device types it is
 * assigned to, shown as a checkable list of every type. Load checks types from the command's group
 * IDs, Store writes the checked IDs back, and accept keeps the dialog open while the comment or
 * application is blank or the lock check fails. A context menu checks or unchecks all types, and
 * an event filter on the list's viewport shows each type's hint as the pointer moves over it.
 * Configure runs Load, then the modal dialog, then Store on OK.
 */
#include "ExternalCommandCfgUnit.h"
#include "DebugUnit.h"

#include "ControlsUnit.h"
#include "ExternalCommandUnit.h"
#include "GroupUnit.h"
#include "HintDataUnit.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "ObjectDialogUnit.h"
#include "QtUiHost.h"
#include "UiHost.h"

#include <QFormLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// A device type's own hint: its alive picture and its name in bold.
QString groupHint(const TGroup &group)
{
    // The hint joins the type's PingImage with its name in bold tags, and THintData::ToHint
    // formats it.
    THintData hint;
    hint.ImageFileName = group.PingImage;
    hint.Text = QStringLiteral("<b>") + group.Name + QStringLiteral("</b>");
    return hint.ToHint();
}

} // namespace

TExternalCommandCfgForm::TExternalCommandCfgForm(QWidget *parent) : QDialog(parent)
{
    Trace("ECCU.TECCF.FormCreate");
    setObjectName(QStringLiteral("ExternalCommandCfgForm"));
    setWindowTitle(QStringLiteral("External Command Properties"));

    edComment = new QLineEdit(this);
    edComment->setObjectName(QStringLiteral("edComment"));
    edApplication = new TFileEdit(this);
    edApplication->setObjectName(QStringLiteral("edApplication"));
    edApplication->Filter = QStringLiteral("All files|*");
    edParameters = new QLineEdit(this);
    edParameters->setObjectName(QStringLiteral("edParameters"));
    lbNote = new QLabel(QStringLiteral("You can use %Address, %IP, %Name in parameters"), this);
    lbNote->setObjectName(QStringLiteral("lbNote"));
    edGroups = new QListWidget(this);
    edGroups->setObjectName(QStringLiteral("edGroups"));
    // The custom policy makes the list emit customContextMenuRequested, which pops up pmGroups.
    edGroups->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse tracking sends MouseMove to the filter with no button held, so the hint can follow the
    // pointer.
    edGroups->viewport()->setMouseTracking(true);
    edGroups->viewport()->installEventFilter(this);

    pmGroups = new QMenu(this);
    pmGroups->setObjectName(QStringLiteral("pmGroups"));
    QAction *selectAll = pmGroups->addAction(QStringLiteral("&Select All"));
    selectAll->setObjectName(QStringLiteral("miSelectAll"));
    QAction *unselectAll = pmGroups->addAction(QStringLiteral("&Unselect All"));
    unselectAll->setObjectName(QStringLiteral("miUnselectAll"));

    auto *form = new QFormLayout;
    form->addRow(ObjectDialog::Label(this, "lbComment", "&Comment:", edComment), edComment);
    form->addRow(ObjectDialog::Label(this, "lbApplication", "&Application:", edApplication), edApplication);
    form->addRow(ObjectDialog::Label(this, "lbParameters", "&Parameters:", edParameters), edParameters);
    // An empty label puts the note under the fields, lined up with them.
    form->addRow(QString(), lbNote);
    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addSpacing(6);
    all->addWidget(ObjectDialog::Label(this, "lbGroups", "A&ssign to devices:", edGroups));
    all->addWidget(edGroups, 1);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("ExtCmds"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    resize(440, 420);

    connect(selectAll, &QAction::triggered, this, [this] { CheckAll(true); });
    connect(unselectAll, &QAction::triggered, this, [this] { CheckAll(false); });
    connect(edGroups, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmGroups->popup(edGroups->viewport()->mapToGlobal(at)); });
    ObjectDialog::Translate(this);
}

void TExternalCommandCfgForm::Load(const TExternalCommand &command)
{
    edComment->setText(command.Comment);
    edApplication->setText(command.Application);
    edParameters->setText(command.Parameters);
    edGroups->clear();
    for (const TGroup *g : GroupUnit::Groups()) {
        auto *item = new QListWidgetItem(g->Name, edGroups);
        // Each item keeps its type's ID in UserRole; Store and the hint filter read it back.
        item->setData(Qt::UserRole, g->ID);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An empty Groups list loads with every type checked.
        const bool checked = command.Groups.Count() == 0 || command.Groups.IndexOf(g->ID) >= 0;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TExternalCommandCfgForm::CheckAll(bool checked)
{
    for (int i = 0; i < edGroups->count(); ++i)
        edGroups->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TExternalCommandCfgForm::Store(TExternalCommand &command) const
{
    command.Comment = edComment->text().trimmed();
    command.Application = edApplication->text().trimmed();
    command.Parameters = edParameters->text().trimmed();
    command.Groups.Clear();
    bool all = true;
    for (int i = 0; i < edGroups->count(); ++i) {
        if (edGroups->item(i)->checkState() == Qt::Checked)
            command.Groups.Add(edGroups->item(i)->data(Qt::UserRole).toInt());
        else
            all = false;
    }
    // With every type checked the list is stored empty, the form Load reads as all checked;
    // otherwise it holds the checked IDs in list order.
    if (all)
        command.Groups.Clear();
}

void TExternalCommandCfgForm::accept()
{
    Trace("ECCU.TECCF.btOKClick");
    // The checks run in order, and a failing one focuses its field and keeps the dialog open. The
    // lock check comes last, and only when it passes does the dialog close as accepted.
    if (edComment->text().trimmed().isEmpty()) {
        ShowError(Msg(QStringLiteral("EnterComment")));
        edComment->setFocus();
        return;
    }
    if (edApplication->text().trimmed().isEmpty()) {
        ShowError(Msg(QStringLiteral("EnterApplication")));
        edApplication->setFocus();
        return;
    }
    if (!LockUnit::CheckCanClose())
        return;
    QDialog::accept();
}

bool TExternalCommandCfgForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edGroups->viewport() && event->type() == QEvent::MouseMove) {
        // The hint follows the type under the pointer and is set again only
        // when it changes, so that it does not flicker while the pointer moves.
        const QListWidgetItem *item =
            edGroups->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // The type is looked up again by its ID; empty space, or an item whose ID no longer
        // resolves, clears the hint.
        const TGroup *group = item ? GroupUnit::Groups().Find(item->data(Qt::UserRole).toInt()) : nullptr;
        const QString hint = group ? groupHint(*group) : QString();
        if (hint != shownHint_) {
            shownHint_ = hint;
            // The tooltip is set on the viewport, the widget that gets the mouse events.
            edGroups->viewport()->setToolTip(hint);
        }
    }
    // The event is passed on, so the list still receives its mouse moves.
    return QDialog::eventFilter(watched, event);
}

namespace ExternalCommandCfgUnit {

bool Configure(TExternalCommand &command)
{
    TExternalCommandCfgForm form(QtUiHostParent());
    form.Load(command);
    // On Cancel the command is left unchanged.
    if (form.exec() != QDialog::Accepted)
        return false;
    form.Store(command);
    return true;
}

} // namespace ExternalCommandCfgUnit

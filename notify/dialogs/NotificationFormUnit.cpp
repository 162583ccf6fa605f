/*
 * Edits the list of notification rules on copies. ChangeData may first add a rule for a device or
 * a device type, or tie a rule that is being moved to the device selected on the map. It then
 * fills a TNotificationForm with copies of all rules, and every button acts on those copies. On OK
 * the check boxes go into the copies, the copies replace the rule list, and the list is sorted and
 * saved. Cancel drops the copies. Changing a rule's device takes two calls: the dialog marks the
 * rule and closes, and the next ChangeData without a device or type ties it to the map selection.
 */
#include "NotificationFormUnit.h"
#include "DebugUnit.h"

#include "DeviceUnit.h"
#include "FmtUnit.h"
#include "FormTextsUnit.h"
#include "GroupUnit.h"
#include "HelpUnit.h"
#include "HintDataUnit.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "NotifyDialogsUnit.h"
#include "QtUiHost.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The rule being tied to another device: set by btChangeDevice, taken by the
// next opening of the list.
bool g_changingDevice = false;
TRuleID g_ruleToChange = TRuleID::None;

QPushButton *button(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The first selected device of the current map. Null when no map is open or nothing is selected.
TDevice *selectedMapDevice()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return nullptr;
    for (TDevice *d : map->Devices) {
        if (d->Selected)
            return d;
    }
    return nullptr;
}

} // namespace

TNotificationForm::TNotificationForm(QWidget *parent) : QDialog(parent)
{
    Trace("NFU.TNF.FormCreate");
    setObjectName(QStringLiteral("NotificationForm"));
    setWindowTitle(QStringLiteral("Notifications"));
    edList = new QListWidget(this);
    edList->setObjectName(QStringLiteral("edList"));
    lbRed = new QLabel(QStringLiteral("Red - device not found and not notified"), this);
    lbRed->setObjectName(QStringLiteral("lbRed"));
    lbRed->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    btAdd = button(this, "btAdd", "&Add...");
    btEdit = button(this, "btEdit", "&Edit...");
    btDelete = button(this, "btDelete", "&Delete");
    btUp = button(this, "btUp", "&Up");
    btDown = button(this, "btDown", "Do&wn");
    btSelect = button(this, "btSelect", "&Select on map");
    btChangeDevice = button(this, "btChangeDevice", "&Change device...");
    btOptions = button(this, "btOptions", "&Options...");
    cbEmailCfg = button(this, "cbEmailCfg", "E-&mail...");
    btOK = button(this, "btOK", "OK");
    btOK->setDefault(true);
    btCancel = button(this, "btCancel", "Cancel");
    btHelp = button(this, "btHelp", "&Help");

    auto *side = new QVBoxLayout;
    for (QPushButton *b : {btAdd, btEdit, btDelete, btUp, btDown, btSelect, btChangeDevice, btOptions, cbEmailCfg})
        side->addWidget(b);
    side->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(edList, 1);
    left->addWidget(lbRed);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(side);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btHelp);
    bottom->addStretch(1);
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(bottom);
    resize(560, 380);

    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this, [] { HelpUnit::ShowHelpTopic(QStringLiteral("Notifications")); });
    connect(btAdd, &QPushButton::clicked, this, &TNotificationForm::btAddClick);
    connect(btEdit, &QPushButton::clicked, this, &TNotificationForm::btEditClick);
    connect(btDelete, &QPushButton::clicked, this, &TNotificationForm::btDeleteClick);
    connect(btUp, &QPushButton::clicked, this, &TNotificationForm::btUpClick);
    connect(btDown, &QPushButton::clicked, this, &TNotificationForm::btDownClick);
    connect(btSelect, &QPushButton::clicked, this, &TNotificationForm::btSelectClick);
    connect(btChangeDevice, &QPushButton::clicked, this, &TNotificationForm::btChangeDeviceClick);
    connect(btOptions, &QPushButton::clicked, this, [] { NotifyDialogs::ChangeOptions(0); });
    connect(cbEmailCfg, &QPushButton::clicked, this, [] { NotifyDialogs::OpenEMailOptions(); });
    connect(edList, &QListWidget::itemDoubleClicked, this, &TNotificationForm::btEditClick);
    connect(edList, &QListWidget::currentRowChanged, this, [this] { UpdateEnabled(); });
    if (Strings)
        ProcessForm(*Strings, this);
}

void TNotificationForm::Fill(const std::vector<std::unique_ptr<TNotification>> &rules)
{
    // Edits touch only these copies; the real rules change only when ChangeData takes the copies
    // after OK.
    Copies.clear();
    edList->clear();
    for (const auto &r : rules) {
        auto copy = std::make_unique<TNotification>();
        copy->Assign(*r);
        // The copy keeps the original's ID and priority, which the selection by ID in ChangeData
        // compares against.
        copy->ID = r->ID;
        copy->Priority = r->Priority;
        Copies.push_back(std::move(copy));
        auto *item = new QListWidgetItem(edList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The item was just appended, so count() - 1 is both its row and the index of the copy
        // pushed above.
        refreshItem(edList->count() - 1);
    }
    bool red = false;
    for (const auto &c : Copies)
        red = red || c->NotFound();
    lbRed->setVisible(red);
    UpdateEnabled();
}

void TNotificationForm::refreshItem(int row)
{
    TNotification &r = *Copies[size_t(row)];
    QListWidgetItem *item = edList->item(row);
    item->setText(r.GetFullComment(false));
    item->setCheckState(r.Notify ? Qt::Checked : Qt::Unchecked);
    // Red marks a rule whose device or device type cannot be found, matching the lbRed legend
    // shown by Fill.
    item->setForeground(r.NotFound() ? QColor(255, 0, 0) : palette().color(QPalette::Text));
    // The pointer over a rule shows its device's own hint, or for a device
    // type's rule the type and what the rule does.
    TDevice *device = nullptr;
    TGroup *group = nullptr;
    QString hint;
    if (r.ByHostName && r.FindDevice(device) && device) {
        hint = device->GetHint();
    } else if (!r.ByHostName && r.FindGroup(group) && group) {
        THintData data;
        data.ImageFileName = group->PingImage;
        data.Text = QStringLiteral("<b>") + group->Name + QStringLiteral("</b>\r\n") + r.GetFullComment(true);
        hint = data.ToHint();
    }
    item->setToolTip(hint);
}

TNotification *TNotificationForm::Selected() const
{
    const int row = edList->currentRow();
    // Null when no row is current (row -1) or the row has no copy.
    return row >= 0 && size_t(row) < Copies.size() ? Copies[size_t(row)].get() : nullptr;
}

void TNotificationForm::btAddClick() { UiHost().ShowInfo(Msg(QStringLiteral("AddNotifyHelp"))); }

void TNotificationForm::btEditClick()
{
    const int row = edList->currentRow();
    if (TNotification *r = Selected()) {
        // The box is saved into the copy first, because refreshItem afterwards resets the box from
        // Notify. Without this, a toggle made in the list would be undone after editing.
        r->Notify = edList->item(row)->checkState() == Qt::Checked;
        if (NotifyDialogs::Configure(*r))
            refreshItem(row);
    }
}

void TNotificationForm::btDeleteClick()
{
    const int row = edList->currentRow();
    TNotification *r = Selected();
    if (!r || !UiHost().AskYesNo(Fmt(Msg(QStringLiteral("DeleteNotification")), r->GetFullComment(true))))
        return;
    Copies.erase(Copies.begin() + row);
    delete edList->takeItem(row);
    // The same row is kept, so the next rule moves into it. Deleting the last of 3 rows (row 2)
    // selects row 1; an empty list gets -1.
    edList->setCurrentRow(std::min(row, edList->count() - 1));
    UpdateEnabled();
}

void TNotificationForm::move(int from, int to)
{
    // Up on row 0 asks for row -1 and Down on the last row asks for one past the end; both do
    // nothing.
    if (from < 0 || to < 0 || from >= edList->count() || to >= edList->count())
        return;
    // Device rules always come before the rules of device types.
    if (Copies[size_t(from)]->ByHostName != Copies[size_t(to)]->ByHostName) {
        UiHost().ShowError(Msg(QStringLiteral("NotifyPriorityError")));
        return;
    }
    // Both rows' boxes are saved before the swap, since refreshItem rewrites the boxes from
    // Notify.
    for (int row : {from, to})
        Copies[size_t(row)]->Notify = edList->item(row)->checkState() == Qt::Checked;
    std::swap(Copies[size_t(from)], Copies[size_t(to)]);
    refreshItem(from);
    refreshItem(to);
    // The selection follows the moved rule, so pressing Up again keeps moving the same rule.
    edList->setCurrentRow(to);
}

void TNotificationForm::btUpClick() { move(edList->currentRow(), edList->currentRow() - 1); }
void TNotificationForm::btDownClick() { move(edList->currentRow(), edList->currentRow() + 1); }

void TNotificationForm::btSelectClick()
{
    TNotification *r = Selected();
    TDevice *device = nullptr;
    if (!r || !r->ByHostName || !r->FindDevice(device) || !device) {
        UiHost().ShowError(Msg(QStringLiteral("DeviceNotFound")));
        return;
    }
    if (IMainWindow *w = MapHooks::MainWindow())
        w->SuperSelectDevice(device);
}

void TNotificationForm::btChangeDeviceClick()
{
    TNotification *r = Selected();
    if (!r || !r->ByHostName || !UiHost().AskYesNo(Msg(QStringLiteral("ChangeNotificationDevice"))))
        return;
    // Accepting keeps the edits, and ChangeData turns this flag into g_changingDevice. The next
    // ChangeData without a device or type then ties rule g_ruleToChange to the selected map
    // device.
    ChangingDevice = true;
    g_ruleToChange = r->ID;
    accept();
}

void TNotificationForm::UpdateEnabled()
{
    const int row = edList->currentRow();
    const TNotification *r = Selected();
    btEdit->setEnabled(r);
    btDelete->setEnabled(r);
    // Up needs a row above and Down a row below: with 5 rows, Down is off on row 4 and Up on row
    // 0.
    btUp->setEnabled(row >= 1);
    btDown->setEnabled(row >= 0 && row < edList->count() - 1);
    btSelect->setEnabled(r && r->ByHostName);
    btChangeDevice->setEnabled(r && r->ByHostName);
}

void TNotificationForm::keyPressEvent(QKeyEvent *event)
{
    // Delete removes a rule only while the list has focus; other keys keep the dialog's defaults
    // (Enter presses OK).
    if (event->key() == Qt::Key_Delete && edList->hasFocus()) {
        btDeleteClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TNotificationForm::accept()
{
    Trace("NFU.TNF.btOKClick");
    if (!LockUnit::CheckCanClose()) {
        // A refused close keeps the dialog open and drops the requested device change, so a later
        // OK does not start one.
        ChangingDevice = false;
        return;
    }
    QDialog::accept();
}

namespace NotifyDialogs {

bool ChangingDevice() { return g_changingDevice; }

bool ChangeData(TDevice *device, TGroup *group, bool wakesUp)
{
    Trace("NFU.CDChangeData");
    auto &rules = NotificationUnit::Notifications();
    TRuleID select = TRuleID::None;
    if (device || group) {
        // A rule is made only when none exists for this device (or for the type, when no device is
        // given) and this direction. The group is left out when a device is given.
        if (NotificationUnit::FindNotification(device, device ? nullptr : group, wakesUp) < 0) {
            auto rule = std::make_unique<TNotification>();
            rule->WhenWakesUp = wakesUp;
            rule->Application = QString();
            // A new rule has no application and sends to Admin the up or down event template of
            // the options.
            rule->Parameters = QStringLiteral("Send Admin ") +
                               (wakesUp ? NotificationUnit::Options().EventUpTemplate
                                        : NotificationUnit::Options().EventDownTemplate);
            if (device) {
                rule->ByHostName = true;
                if (TMap *map = MapsUnit::CurrentMap())
                    rule->Map = map->FileName;
                rule->DeviceID = device->ID;
            } else {
                rule->ByHostName = false;
                rule->GroupID = group->ID;
            }
            // If the user cancels the new rule's own dialog, ChangeData returns false without
            // opening the list.
            if (!Configure(*rule))
                return false;
            TNotification *added = NotificationUnit::AddNotification(std::move(rule));
            // First of its kind: the highest priority.
            std::rotate(rules.begin(), rules.end() - 1, rules.end());
            NotificationUnit::SortNotifications();
            select = added->ID;
        }
    }
    if (g_changingDevice && !device && !group) {
        // A non-null selectedMapDevice implies a current map, so the dereference below holds.
        if (TNotification *r = NotificationUnit::FindRule(g_ruleToChange); r && selectedMapDevice()) {
            r->Map = MapsUnit::CurrentMap()->FileName;
            r->DeviceID = selectedMapDevice()->ID;
            select = r->ID;
        }
    }
    // If the rule is gone or no device is selected, the list still opens on the rule that was to
    // be changed.
    if (select == TRuleID::None && g_changingDevice)
        select = g_ruleToChange;
    // Cleared before the dialog, so only a btChangeDevice inside the dialog below, followed by OK,
    // starts a new change.
    g_changingDevice = false;
    g_ruleToChange = TRuleID::None;

    TNotificationForm form(QtUiHostParent());
    form.Fill(rules);
    int row = -1;
    for (size_t i = 0; i < form.Copies.size(); ++i) {
        const TNotification &c = *form.Copies[i];
        // With an ID to select, rows match by ID. Otherwise a row matches when it has the given
        // device and a map file, or when it is the given type's rule without a device, and in
        // either case it must have the same direction.
        if (select != TRuleID::None ? c.ID == select
                                    : ((device && c.ByHostName && c.DeviceID == device->ID && !c.Map.isEmpty()) ||
                                       (group && !device && !c.ByHostName && c.GroupID == group->ID)) &&
                                          c.WhenWakesUp == wakesUp) {
            row = int(i);
            break;
        }
    }
    // Falls back to the first row, or to no row when the list is empty.
    form.edList->setCurrentRow(row >= 0 ? row : (form.edList->count() ? 0 : -1));
    const bool ok = form.exec() == QDialog::Accepted;
    if (ok) {
        // Until now the check boxes live only in the list items.
        for (int i = 0; i < form.edList->count(); ++i)
            form.Copies[size_t(i)]->Notify = form.edList->item(i)->checkState() == Qt::Checked;
        // The old rules are destroyed here as their unique_ptrs are replaced by the copies.
        rules = std::move(form.Copies);
        NotificationUnit::SortNotifications();
        NotificationUnit::SaveNotificationConfig();
        if (form.ChangingDevice)
            g_changingDevice = true;
    } else {
        g_ruleToChange = TRuleID::None;
    }
    // Links are renewed after Cancel as well, since a rule added above stays even when the list is
    // cancelled.
    if (!IsClosing())
        NotificationUnit::LinkNotifications();
    return ok;
}

} // namespace NotifyDialogs

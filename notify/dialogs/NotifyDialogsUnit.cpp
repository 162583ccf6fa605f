/*
 * Builds the three notification dialogs and the entry points that run them: one rule's actions
 * with sound recording, a checkable list of mail recipients, and a two-page options form. Each
 * entry point makes its form on the stack, fills it with Load, runs exec, and only on Accepted
 * calls Store or reads the lists, so Cancel leaves the rule and options untouched. The OK button
 * of every form goes to its own accept(), which checks LockUnit::CheckCanClose before closing. The
 * rule dialog creates its TMediaCommands only when a record button is first used, and done()
 * closes the sound alias however the dialog ends.
 */
#include "NotifyDialogsUnit.h"
#include "DebugUnit.h"

#include "ControlsUnit.h"
#include "DeviceUnit.h"
#include "FormTextsUnit.h"
#include "FtpAddressDialog.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "MediaCommand.h"
#include "MessageNotificationUnit.h"
#include "MyStrUnit.h"
#include "ProductUnit.h"
#include "QtUiHost.h"
#include "SmtpUnit.h"
#include "SoundUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Gives the widget an object name and returns the same pointer, so a widget can be created, named
// and stored in one expression.
template <class T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton *dialogButton(QWidget *parent, const char *name, const char *text)
{
    // The caption is read as UTF-8, and an '&' in it marks the Alt shortcut letter.
    return named(new QPushButton(QString::fromUtf8(text), parent), name);
}

// Help at the left, OK and Cancel at the right.
QHBoxLayout *buttonRow(QDialog *form, QPushButton *&ok, QPushButton *&cancel, QPushButton **help,
                       const QString &topic)
{
    // OK and Cancel come back through the references; a Help button is made only when a pointer
    // slot is passed, as the recipients dialog passes nullptr and no topic.
    auto *row = new QHBoxLayout;
    if (help) {
        *help = dialogButton(form, "btHelp", "&Help");
        row->addWidget(*help);
        // The topic is captured by value, so the lambda still holds it after buttonRow returns.
        QObject::connect(*help, &QPushButton::clicked, form, [topic] { HelpUnit::ShowHelpTopic(topic); });
    }
    row->addStretch(1);
    ok = dialogButton(form, "btOK", "OK");
    // As the default button, OK is pressed by Enter anywhere in the dialog.
    ok->setDefault(true);
    cancel = dialogButton(form, "btCancel", "Cancel");
    row->addWidget(ok);
    row->addWidget(cancel);
    // QDialog::accept is virtual, so this reaches each form's own accept() and its lock check.
    QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    return row;
}

void translate(QWidget *form)
{
    // Nothing is translated while Strings is null; each constructor calls this last, once every
    // named widget exists.
    if (Strings)
        ProcessForm(*Strings, form);
}

QSpinBox *spin(QWidget *parent, const char *name, int low, int high)
{
    auto *s = named(new QSpinBox(parent), name);
    // QSpinBox clamps values to this range, so Load turns a stored 0 VerifyCount into 1 with the
    // range 1 to 99.
    s->setRange(low, high);
    return s;
}

} // namespace

// ---- Rule dialog ----

TAddEventForm::TAddEventForm(QWidget *parent) : QDialog(parent)
{
    Trace("NDU.TAEF.FormCreate");
    setObjectName(QStringLiteral("AddEventForm"));
    cbVerify = named(new QCheckBox(QStringLiteral("&Verify event"), this), "cbVerify");
    edVerifyCount = spin(this, "edVerifyCount", 1, 99);
    cbOnlyOnce = named(new QCheckBox(QStringLiteral("Notify &only once"), this), "cbOnlyOnce");
    cbSaveToLogFile = named(new QCheckBox(QStringLiteral("Sa&ve to log-file"), this), "cbSaveToLogFile");
    btCfgLog = dialogButton(this, "btCfgLog", "...");
    cbShowMessage = named(new QCheckBox(QStringLiteral("Show &message"), this), "cbShowMessage");
    btCfgMessages = dialogButton(this, "btCfgMessages", "...");
    cbAnimateTrayIcon = named(new QCheckBox(QStringLiteral("Animate &tray icon"), this), "cbAnimateTrayIcon");
    cbSendEmail = named(new QCheckBox(QStringLiteral("&Send email"), this), "cbSendEmail");
    edSendTo = named(new TMyComboEdit(this), "edSendTo");
    edSendTo->SetButtonKind(bkDialog);
    btEmailCfg = dialogButton(this, "btEmailCfg", "...");
    cbPlaySound = named(new QCheckBox(QStringLiteral("&Play sound"), this), "cbPlaySound");
    edSoundFile = named(new TFileEdit(this), "edSoundFile");
    edSoundFile->InitialDir = QStringLiteral("Sounds");
    edSoundFile->DefaultExt = QStringLiteral("wav");
    edSoundFile->Filter = QStringLiteral("Wave files (*.wav)|*.wav|All files|*");
    edSoundFile->SetSecondButtonKind(bkPlay);
    btRec = dialogButton(this, "btRec", "Rec");
    btStop = dialogButton(this, "btStop", "Stop");
    // Rec and Stop take turns: only one of them is visible at a time, Stop showing while a
    // recording runs.
    btStop->hide();
    for (QPushButton *b : {btRec, btStop})
        b->setFixedWidth(48);
    cbExecute = named(new QCheckBox(QStringLiteral("&Execute"), this), "cbExecute");
    edApplication = named(new TFileEdit(this), "edApplication");
    edApplication->Filter = QStringLiteral("All files|*");
    edParameters = named(new QLineEdit(this), "edParameters");
    for (QPushButton *b : {btCfgLog, btCfgMessages, btEmailCfg})
        b->setFixedWidth(28);

    // Column 0 holds the check boxes, column 1 the stretching editors and column 2 the "..."
    // buttons; a lone check box spans all three.
    auto *grid = new QGridLayout;
    int row = 0;
    auto *verifyRow = new QHBoxLayout;
    verifyRow->addWidget(cbVerify);
    verifyRow->addWidget(edVerifyCount);
    verifyRow->addStretch(1);
    grid->addLayout(verifyRow, row++, 0, 1, 3);
    grid->addWidget(cbOnlyOnce, row++, 0, 1, 3);
    grid->addWidget(cbSaveToLogFile, row, 0, 1, 2);
    grid->addWidget(btCfgLog, row++, 2);
    grid->addWidget(cbShowMessage, row, 0, 1, 2);
    grid->addWidget(btCfgMessages, row++, 2);
    grid->addWidget(cbAnimateTrayIcon, row++, 0, 1, 3);
    grid->addWidget(cbSendEmail, row, 0);
    grid->addWidget(edSendTo, row, 1);
    grid->addWidget(btEmailCfg, row++, 2);
    grid->addWidget(cbPlaySound, row, 0);
    auto *soundRow = new QHBoxLayout;
    soundRow->addWidget(edSoundFile, 1);
    soundRow->addWidget(btRec);
    soundRow->addWidget(btStop);
    grid->addLayout(soundRow, row++, 1, 1, 2);
    grid->addWidget(cbExecute, row, 0);
    grid->addWidget(edApplication, row++, 1, 1, 2);
    auto *lbParameters = named(new QLabel(QStringLiteral("P&arameters:"), this), "lbParameters");
    lbParameters->setBuddy(edParameters);
    grid->addWidget(lbParameters, row, 0, Qt::AlignRight);
    grid->addWidget(edParameters, row++, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addStretch(1);
    all->addLayout(buttonRow(this, btOK, btCancel, &btHelp, QStringLiteral("Notification")));
    resize(480, 330);

    // Only these four boxes enable other controls, so only their toggles refresh the enabled
    // state.
    for (QCheckBox *c : {cbVerify, cbSendEmail, cbPlaySound, cbExecute})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // Page 0 of the options dialog is General and page 1 is Message.
    connect(btCfgLog, &QPushButton::clicked, this, [] { NotifyDialogs::ChangeOptions(0); });
    connect(btCfgMessages, &QPushButton::clicked, this, [] { NotifyDialogs::ChangeOptions(1); });
    connect(btEmailCfg, &QPushButton::clicked, this, [] { NotifyDialogs::OpenEMailOptions(); });
    // The recipients dialog works on a copy of the text, and the field changes only when it
    // returns true.
    connect(edSendTo, &TMyComboEdit::OnButtonClick, this, [this] {
        QString text = edSendTo->text();
        if (NotifyDialogs::ChangeRecipients(text))
            edSendTo->setText(text);
    });
    connect(btRec, &QPushButton::clicked, this, &TAddEventForm::btRecClick);
    connect(btStop, &QPushButton::clicked, this, &TAddEventForm::btStopClick);
    connect(edSoundFile, &TMyComboEdit::OnSecondButtonClick, this,
            [this] { SoundUnit::PlaySoundFile(edSoundFile->text().trimmed()); });
    translate(this);
}

void TAddEventForm::Load(TNotification &rule)
{
    setWindowTitle(rule.GetFullComment(true));
    TDevice *device = nullptr;
    // Verification needs a rule by host name whose device is found, non-null and not of a binded
    // kind; the result stays fixed for this dialog and UpdateEnabled reads it.
    verifyAllowed_ = rule.ByHostName && rule.FindDevice(device) && device && !device->IsBindedKind();
    cbVerify->setChecked(rule.Verify);
    edVerifyCount->setValue(rule.VerifyCount);
    cbOnlyOnce->setChecked(rule.OnlyOnce);
    cbSaveToLogFile->setChecked(rule.SaveToLogFile);
    cbShowMessage->setChecked(rule.ShowMessage);
    cbAnimateTrayIcon->setChecked(rule.AnimateTrayIcon);
    cbSendEmail->setChecked(rule.SendEmail);
    edSendTo->setText(rule.SendTo);
    cbPlaySound->setChecked(rule.PlaySound);
    edSoundFile->setText(rule.SoundFile);
    cbExecute->setChecked(rule.Execute);
    edApplication->setText(rule.Application);
    edParameters->setText(rule.Parameters);
    // setChecked emits toggled only when the state changes, so the enabled state is refreshed
    // explicitly here.
    UpdateEnabled();
}

void TAddEventForm::Store(TNotification &rule) const
{
    Trace("NDU.TAEF.Store");
    // The Verify box is stored even when it is disabled, so a loaded value is kept unchanged.
    rule.Verify = cbVerify->isChecked();
    rule.VerifyCount = edVerifyCount->value();
    rule.OnlyOnce = cbOnlyOnce->isChecked();
    rule.SaveToLogFile = cbSaveToLogFile->isChecked();
    rule.ShowMessage = cbShowMessage->isChecked();
    rule.AnimateTrayIcon = cbAnimateTrayIcon->isChecked();
    rule.SendEmail = cbSendEmail->isChecked();
    // The three paths and addresses are trimmed, but Parameters is stored as typed, leading and
    // trailing spaces included.
    rule.SendTo = edSendTo->text().trimmed();
    rule.PlaySound = cbPlaySound->isChecked();
    rule.SoundFile = edSoundFile->text().trimmed();
    rule.Execute = cbExecute->isChecked();
    rule.Application = edApplication->text().trimmed();
    rule.Parameters = edParameters->text();
}

void TAddEventForm::UpdateEnabled()
{
    cbVerify->setEnabled(verifyAllowed_);
    // The count needs both the allowed rule and the checked box.
    edVerifyCount->setEnabled(verifyAllowed_ && cbVerify->isChecked());
    edSendTo->setEnabled(cbSendEmail->isChecked());
    btEmailCfg->setEnabled(cbSendEmail->isChecked());
    edSoundFile->setEnabled(cbPlaySound->isChecked());
    btRec->setEnabled(cbPlaySound->isChecked());
    btStop->setEnabled(cbPlaySound->isChecked());
    edApplication->setEnabled(cbExecute->isChecked());
    edParameters->setEnabled(cbExecute->isChecked());
}

void TAddEventForm::accept()
{
    Trace("NDU.TAEF.btOKClick");
    // When CheckCanClose fails, the dialog stays open with every edit in place.
    if (!LockUnit::CheckCanClose())
        return;
    QDialog::accept();
}

// The capture device is read only when TMediaCommands is first made, so a change affects the next
// dialog that records.
QString TAddEventForm::RecordDevice = QStringLiteral("default");

TAddEventForm::~TAddEventForm() = default;

// done runs for OK, Cancel and the close button alike; if the record buttons opened the sound
// alias, it is closed here and the error text is dropped.
void TAddEventForm::done(int result)
{
    Trace("NDU.TAEF.done");
    if (media_) {
        QString error;
        media_->Send(QStringLiteral("close sound"), error);
    }
    QDialog::done(result);
}

bool TAddEventForm::media(const QStringList &commands)
{
    // The media object is made on first use with the capture device of that moment, and it is
    // reused by later commands.
    if (!media_)
        media_ = std::make_unique<TMediaCommands>(RecordDevice);
    for (const QString &c : commands) {
        QString error;
        // A nonzero result from Send counts as failure, and the commands after it are not sent.
        if (media_->Send(c, error) != 0) {
            // The close gets its own error string, so the message shown is the first failure and
            // not one from closing.
            QString ignored;
            media_->Send(QStringLiteral("close sound"), ignored);
            UiHost().ShowError(error);
            return false;
        }
    }
    return true;
}

void TAddEventForm::btRecClick()
{
    Trace("NDU.TAEF.btRecClick");
    const QString open = QStringLiteral("open new type waveaudio alias sound");
    // The alias is opened, recorded and closed once, then opened again with its format set:
    // milliseconds, PCM, one channel, 22050 samples per second and 16 bits, where alignment 2 is 1
    // channel times 16 bits divided by 8.
    if (!media({open, QStringLiteral("record sound"), QStringLiteral("close sound"), open,
                QStringLiteral("set sound time format ms format tag pcm channels 1 samplespersec 22050 "
                               "alignment 2 bitspersample 16"),
                QStringLiteral("record sound")}))
        return;
    // The buttons swap only when every command succeeded; on failure media() has already closed
    // the alias and shown the error.
    btRec->hide();
    btStop->show();
}

void TAddEventForm::btStopClick()
{
    Trace("NDU.TAEF.btStopClick");
    // The buttons swap back before stopping, so Rec shows again even if the stop fails.
    btStop->hide();
    btRec->show();
    if (!media({QStringLiteral("stop sound")}))
        return;
    // The proposed folder exists even in a program folder that has no
    // sounds yet.
    QDir().mkpath(ExpandProgramPath(QStringLiteral("Sounds")));
    // The proposed name; PickSaveFile may replace it with the file the user chooses.
    QString name = ExpandProgramPath(QStringLiteral("Sounds/NewRecord.wav"));
    // The && skips saving when the save dialog is cancelled, and the field changes only when
    // saving succeeds.
    if (UiHost().PickSaveFile(QStringLiteral("Save As"), ExpandProgramPath(QStringLiteral("Sounds")),
                              edSoundFile->Filter, name) &&
        media({QStringLiteral("save sound ") + name}))
        edSoundFile->setText(MakeRelativeToProgramDir(name));
    // Runs on both outcomes once stop succeeded, so a recording that was not saved is dropped
    // here.
    media({QStringLiteral("close sound")});
}

// ---- Recipients ----

TRecipientsCfgForm::TRecipientsCfgForm(QWidget *parent) : QDialog(parent)
{
    Trace("NDU.TRCF.FormCreate");
    setObjectName(QStringLiteral("RecipientsCfgForm"));
    setWindowTitle(QStringLiteral("Recipients"));
    edList = named(new QListWidget(this), "edList");
    btAdd = dialogButton(this, "btAdd", "&Add...");
    btEdit = dialogButton(this, "btEdit", "&Edit...");
    btDelete = dialogButton(this, "btDelete", "&Delete");
    auto *side = new QVBoxLayout;
    side->addWidget(btAdd);
    side->addWidget(btEdit);
    side->addWidget(btDelete);
    side->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(edList, 1);
    top->addLayout(side);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    // No Help button and an empty topic for this dialog.
    all->addLayout(buttonRow(this, btOK, btCancel, nullptr, {}));
    resize(380, 300);
    connect(btAdd, &QPushButton::clicked, this, &TRecipientsCfgForm::btAddClick);
    connect(btEdit, &QPushButton::clicked, this, &TRecipientsCfgForm::btEditClick);
    connect(btDelete, &QPushButton::clicked, this, &TRecipientsCfgForm::btDeleteClick);
    // A double click edits the current item, the same as the Edit button.
    connect(edList, &QListWidget::itemDoubleClicked, this, &TRecipientsCfgForm::btEditClick);
    connect(edList, &QListWidget::currentRowChanged, this, [this] { UpdateEnabled(); });
    translate(this);
}

void TRecipientsCfgForm::Load(const QString &recipients, const QStringList &standard)
{
    edList->clear();
    QStringList given;
    // The given recipients are listed first and checked; the standard addresses follow unchecked.
    SplitUnique(given, recipients);
    // An address already in the list is skipped by exact text comparison, so a recipient that is
    // also a standard address shows once and stays checked. For "a; b" with standard b and c, the
    // list is a and b checked and c unchecked.
    const auto add = [this](const QString &address, bool checked) {
        for (int i = 0; i < edList->count(); ++i) {
            if (edList->item(i)->text() == address)
                return;
        }
        auto *item = new QListWidgetItem(address, edList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    for (const QString &a : given)
        add(a, true);
    for (const QString &a : standard) {
        // Standard entries are trimmed and blank ones skipped; the given ones go in as SplitUnique
        // returns them.
        if (!a.trimmed().isEmpty())
            add(a.trimmed(), false);
    }
    UpdateEnabled();
}

QString TRecipientsCfgForm::Checked() const
{
    QStringList out;
    for (int i = 0; i < edList->count(); ++i) {
        if (edList->item(i)->checkState() == Qt::Checked)
            out << edList->item(i)->text();
    }
    // The addresses keep their list order, and with none checked the result is an empty string.
    return out.join(QStringLiteral("; "));
}

QStringList TRecipientsCfgForm::All() const
{
    QStringList out;
    for (int i = 0; i < edList->count(); ++i)
        out << edList->item(i)->text();
    // Checked and unchecked entries alike; ChangeRecipients makes this the new standard list.
    return out;
}

void TRecipientsCfgForm::btAddClick()
{
    Trace("NDU.TRCF.btAddClick");
    QString value;
    // A cancelled query or blank input adds nothing.
    if (!UiHost().InputQuery(Product::Name, Msg(QStringLiteral("Address")), value))
        return;
    value = value.trimmed();
    if (value.isEmpty())
        return;
    for (int i = 0; i < edList->count(); ++i) {
        // An address already listed is selected instead of being added twice.
        if (edList->item(i)->text() == value) {
            edList->setCurrentRow(i);
            return;
        }
    }
    auto *item = new QListWidgetItem(value, edList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A new address starts checked, so it is among the recipients on OK.
    item->setCheckState(Qt::Checked);
    edList->setCurrentItem(item);
}

void TRecipientsCfgForm::btEditClick()
{
    Trace("NDU.TRCF.btEditClick");
    QListWidgetItem *item = edList->currentItem();
    if (!item)
        return;
    QString value = item->text();
    if (!UiHost().InputQuery(Product::Name, Msg(QStringLiteral("Address")), value))
        return;
    // Blank input keeps the old text; the new text is not compared with the other entries.
    value = value.trimmed();
    if (!value.isEmpty())
        item->setText(value);
}

void TRecipientsCfgForm::btDeleteClick()
{
    Trace("NDU.TRCF.btDeleteClick");
    QListWidgetItem *item = edList->currentItem();
    if (!item || !UiHost().AskYesNo(Msg(QStringLiteral("DeleteSelectedRecord"))))
        return;
    // Deleting a QListWidgetItem takes it out of its list; the buttons are then refreshed for the
    // new current item, if any.
    delete item;
    UpdateEnabled();
}

void TRecipientsCfgForm::UpdateEnabled()
{
    const bool selected = edList->currentItem() != nullptr;
    btEdit->setEnabled(selected);
    btDelete->setEnabled(selected);
}

void TRecipientsCfgForm::accept()
{
    Trace("NDU.TRCF.btOKClick");
    if (!LockUnit::CheckCanClose())
        return;
    QDialog::accept();
}

// ---- Options ----

TNotificationCfgForm::TNotificationCfgForm(QWidget *parent) : QDialog(parent)
{
    Trace("NDU.TNCF.FormCreate");
    setObjectName(QStringLiteral("NotificationCfgForm"));
    setWindowTitle(QStringLiteral("Notification Options"));
    Pages = named(new QTabWidget(this), "Pages");

    auto *general = named(new QWidget, "tsGeneral");
    cbWeb = named(new QCheckBox(QStringLiteral("&Show events on my Web page"), general), "cbWeb");
    edFileName = named(new TMyComboEdit(general), "edFileName");
    edFileName->SetSecondButtonKind(bkFtp);
    connect(edFileName, &TMyComboEdit::OnSecondButtonClick, this, [this] {
        QString address = edFileName->text().trimmed();
        // The FTP dialog edits a trimmed copy, and the field changes only when it returns true.
        if (FtpAddressDialog::EditFTPAddress(address, true, this))
            edFileName->setText(address);
    });
    // The day count and the timeout both take 1 to 65535, so a stored 0 shows as 1.
    edDays = spin(general, "edDays", 1, 65535);
    cbHideMessage = named(new QCheckBox(QStringLiteral("&Hide message after"), general), "cbHideMessage");
    edMessageTimeOut = spin(general, "edMessageTimeOut", 1, 65535);
    auto *g = new QGridLayout(general);
    g->addWidget(cbWeb, 0, 0, 1, 3);
    g->addWidget(edFileName, 1, 0, 1, 3);
    auto *lbDays = named(new QLabel(QStringLiteral("&Delete events older than"), general), "lbDays");
    lbDays->setBuddy(edDays);
    g->addWidget(lbDays, 2, 0);
    g->addWidget(edDays, 2, 1);
    g->addWidget(named(new QLabel(QStringLiteral("days"), general), "lbDays2"), 2, 2);
    g->addWidget(cbHideMessage, 3, 0);
    g->addWidget(edMessageTimeOut, 3, 1);
    g->addWidget(named(new QLabel(QStringLiteral("seconds"), general), "lbSeconds"), 3, 2);
    g->setRowStretch(4, 1);
    g->setColumnStretch(2, 1);
    Pages->addTab(general, QStringLiteral("General"));

    auto *message = named(new QWidget, "tsMessage");
    edHeader = named(new QLineEdit(message), "edHeader");
    edBody = named(new QPlainTextEdit(message), "edBody");
    edWhenWakesUp = named(new QLineEdit(message), "edWhenWakesUp");
    edWhenGoesDown = named(new QLineEdit(message), "edWhenGoesDown");
    btTime = dialogButton(message, "btTime", "%Time");
    btName = dialogButton(message, "btName", "%Name");
    btAddress = dialogButton(message, "btAddress", "%Address");
    btIP = dialogButton(message, "btIP", "%IP");
    btEvents = dialogButton(message, "btEvents", "%Events");
    auto *f = new QFormLayout;
    const auto label = [message](const char *name, const char *text, QWidget *buddy) {
        auto *l = named(new QLabel(QString::fromUtf8(text), message), name);
        l->setBuddy(buddy);
        return l;
    };
    f->addRow(label("lbHeader", "H&eader:", edHeader), edHeader);
    f->addRow(label("lbBody", "&Body:", edBody), edBody);
    f->addRow(label("lbWhenWakesUp", "When &wakes up:", edWhenWakesUp), edWhenWakesUp);
    f->addRow(label("lbWhenGoesDown", "When &goes down:", edWhenGoesDown), edWhenGoesDown);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btTime, btName, btAddress, btIP, btEvents}) {
        // The placeholder buttons take no focus, so clicking one leaves the cursor and selection
        // in the text control they insert into.
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
        // Any '&' shortcut marker is taken out of the caption, so only the placeholder text is
        // inserted.
        connect(b, &QPushButton::clicked, this, [this, b] { InsertPlaceholder(b->text().remove(QLatin1Char('&'))); });
    }
    buttons->addStretch(1);
    auto *m = new QVBoxLayout(message);
    m->addLayout(f, 1);
    m->addLayout(buttons);
    Pages->addTab(message, QStringLiteral("Message"));
    // The casts give the initializer list one element type; the filter lets eventFilter track
    // which of the four controls had the focus last.
    for (QWidget *w : {static_cast<QWidget *>(edHeader), static_cast<QWidget *>(edBody),
                       static_cast<QWidget *>(edWhenWakesUp), static_cast<QWidget *>(edWhenGoesDown)})
        w->installEventFilter(this);

    auto *all = new QVBoxLayout(this);
    all->addWidget(Pages, 1);
    all->addLayout(buttonRow(this, btOK, btCancel, &btHelp, QStringLiteral("NotificationCfg")));
    resize(500, 380);
    connect(cbWeb, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(cbHideMessage, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    translate(this);
}

void TNotificationCfgForm::Load(const TNotifyOptions &o)
{
    edFileName->setText(o.HTMLFile);
    cbWeb->setChecked(o.ShowOnWebPage);
    edDays->setValue(o.DeleteOlderThan);
    cbHideMessage->setChecked(o.HideMessage);
    edMessageTimeOut->setValue(o.MessageTimeOut);
    edHeader->setText(o.Header);
    // The body is kept with CRLF line ends but edited with LF; Store turns them back, so "a\r\nb"
    // shows as two lines and is saved again as "a\r\nb".
    edBody->setPlainText(QString(o.Body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    edWhenWakesUp->setText(o.EventUpTemplate);
    edWhenGoesDown->setText(o.EventDownTemplate);
    UpdateEnabled();
}

void TNotificationCfgForm::Store(TNotifyOptions &o) const
{
    Trace("NDU.TNCF.Store");
    o.HTMLFile = edFileName->text().trimmed();
    o.ShowOnWebPage = cbWeb->isChecked();
    o.DeleteOlderThan = edDays->value();
    o.HideMessage = cbHideMessage->isChecked();
    o.MessageTimeOut = edMessageTimeOut->value();
    o.Header = edHeader->text();
    o.Body = edBody->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    o.EventUpTemplate = edWhenWakesUp->text();
    o.EventDownTemplate = edWhenGoesDown->text();
}

void TNotificationCfgForm::InsertPlaceholder(const QString &text)
{
    // Before any of the four controls has had focus, lastEdit_ is null and nothing is inserted.
    if (auto *line = qobject_cast<QLineEdit *>(lastEdit_)) {
        line->insert(text);
        line->setFocus();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(lastEdit_)) {
        plain->insertPlainText(text);
        plain->setFocus();
    }
}

void TNotificationCfgForm::UpdateEnabled()
{
    edFileName->setEnabled(cbWeb->isChecked());
    edMessageTimeOut->setEnabled(cbHideMessage->isChecked());
    // Events fits only the header and body; the other four buttons need any of the four controls
    // to have had focus, so all five start disabled.
    btEvents->setEnabled(lastEdit_ == edHeader || lastEdit_ == edBody);
    for (QPushButton *b : {btTime, btName, btAddress, btIP})
        b->setEnabled(lastEdit_ != nullptr);
}

bool TNotificationCfgForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only the four controls that have the filter installed report here; the base call still gets
    // every event, so none is swallowed.
    if (event->type() == QEvent::FocusIn) {
        lastEdit_ = qobject_cast<QWidget *>(watched);
        UpdateEnabled();
    }
    return QDialog::eventFilter(watched, event);
}

void TNotificationCfgForm::accept()
{
    Trace("NDU.TNCF.btOKClick");
    if (!LockUnit::CheckCanClose())
        return;
    QDialog::accept();
}

// ---- Entry points ----

namespace NotifyDialogs {

bool Configure(TNotification &rule)
{
    TAddEventForm form(QtUiHostParent());
    form.Load(rule);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.Store(rule);
    // The defaults change only on OK, and they take the rule's trimmed values.
    TNotifyOptions &o = NotificationUnit::Options();
    o.DefaultSendTo = rule.SendTo;
    o.DefaultSoundFile = rule.SoundFile;
    return true;
}

bool ChangeRecipients(QString &recipients)
{
    TRecipientsCfgForm form(QtUiHostParent());
    TNotifyOptions &o = NotificationUnit::Options();
    form.Load(recipients, o.StdRecipients);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The rule text becomes the checked addresses, while every listed address replaces the
    // standard list; this function itself calls no save.
    recipients = form.Checked();
    o.StdRecipients = form.All();
    return true;
}

bool ChangeOptions(int page)
{
    Trace("NDU.COChangeOptions");
    TNotificationCfgForm form(QtUiHostParent());
    form.Load(NotificationUnit::Options());
    // Any page other than 1 opens on General.
    form.Pages->setCurrentIndex(page == 1 ? 1 : 0);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.Store(NotificationUnit::Options());
    // Options are saved only after Store, so Cancel changes neither memory nor the saved config.
    NotificationUnit::SaveNotificationConfig();
    return true;
}

TJoin<void()> EMailOptionsHook{"NotifyDialogs::EMailOptionsHook", TJoinBy::Window};

void OpenEMailOptions()
{
    Trace("NDU.OEMOOpenEMailOptions");
    // Nothing happens while the hook is empty.
    if (NotifyDialogs::EMailOptionsHook)
        NotifyDialogs::EMailOptionsHook();
}

void Install()
{
    NotificationUnit::MessageHook.Install([](const QString &caption, const std::vector<TMessageLine> &lines) {
        // The lambda captures nothing, and the lines are passed by address for the duration of the
        // call.
        MessageNotificationUnit::DoMessageNotify(caption, &lines);
    });
}

void Uninstall()
{
    // The hook is removed before Destroy, so after this no MessageHook call reaches
    // DoMessageNotify.
    NotificationUnit::MessageHook.Uninstall();
    MessageNotificationUnit::Destroy();
}

} // namespace NotifyDialogs

/*
 * A two-page lock wizard, plus a guard on the OK button of other dialogs. TLockForm shows the
 * choice of locking way on page 0 and the password, typed twice, on page 1. Next moves from page 0
 * to page 1 and becomes Finish; Finish accepts only when both passwords match, and Back returns to
 * page 0. RunLockWizard calls Load before exec and Store only after an accept. LockUnit::Process
 * rewires a form's "btOK" so that a click goes through CheckCanClose before the form is accepted.
 */
#include "LockFormUnit.h"
#include "DebugUnit.h"

#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "ObjectDialogUnit.h"
#include "ProductUnit.h"
#include "QtUiHost.h"
#include "UiHost.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A padlock for the wizard's side.
QPixmap padlock()
{
    QPixmap pm(64, 72);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen shackle(QColor(0x70, 0x78, 0x84), 7, Qt::SolidLine, Qt::FlatCap);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(17, 36);
    arc.lineTo(17, 22);
    // The arc starts at the left of its rectangle and sweeps 180 degrees clockwise over the top to
    // the right. With the two straight legs, it makes a shackle that ends at y 36, inside the body
    // that starts at y 32.
    arc.arcTo(17, 6, 30, 32, 180, -180);
    arc.lineTo(47, 36);
    p.drawPath(arc);
    QLinearGradient body(0, 32, 0, 70);
    body.setColorAt(0, QColor(0xF2, 0xC2, 0x4A));
    body.setColorAt(1, QColor(0xC8, 0x8A, 0x14));
    p.setPen(QPen(QColor(0x8A, 0x5E, 0x0A), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(6, 32, 52, 38), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4A, 0x32, 0x06));
    p.drawEllipse(QPointF(32, 47), 5, 5);
    p.drawRect(QRectF(30, 48, 4, 12));
    return pm;
}

// Uses the translated text for key, or fallback when Msg gives an empty string.
QString nextCaption(const char *key, const char *fallback)
{
    const QString text = Msg(QLatin1String(key));
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

} // namespace

TLockForm::TLockForm(QWidget *parent) : QDialog(parent)
{
    Trace("LFU.TLF.FormCreate");
    setObjectName(QStringLiteral("LockForm"));
    setWindowTitle(QStringLiteral("Lock"));

    auto *picture = new QLabel(this);
    picture->setPixmap(padlock());
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    picture->setContentsMargins(4, 8, 12, 0);

    lbNote = new QLabel(QStringLiteral("You can lock application to prevent changes by other users."), this);
    lbNote->setObjectName(QStringLiteral("lbNote"));
    lbNote->setWordWrap(true);

    // Page 0 is the locking way and page 1 the password, in the order they are added below.
    Pages = new QStackedWidget(this);

    auto *gbWay = new QGroupBox(QStringLiteral("Choose locking way"), Pages);
    gbWay->setObjectName(QStringLiteral("gbWay"));
    rbLockTheWholeApp = new QRadioButton(QStringLiteral("Lock the &whole application"), gbWay);
    rbLockTheWholeApp->setObjectName(QStringLiteral("rbLockTheWholeApp"));
    rbForbitChanges = new QRadioButton(QStringLiteral("&Forbid any changes"), gbWay);
    rbForbitChanges->setObjectName(QStringLiteral("rbForbitChanges"));
    rbForbidMoving = new QRadioButton(QStringLiteral("Forbid only &moving of objects on the map"), gbWay);
    rbForbidMoving->setObjectName(QStringLiteral("rbForbidMoving"));
    // The caption includes the product's short name.
    cbAutomaticallyUnlock =
        new QCheckBox(QStringLiteral("Unlock ") + Product::ShortName + QStringLiteral(" automatically after restart"),
                      gbWay);
    cbAutomaticallyUnlock->setObjectName(QStringLiteral("cbAutomaticallyUnlock"));
    auto *way = new QVBoxLayout(gbWay);
    way->addWidget(rbLockTheWholeApp);
    way->addWidget(rbForbitChanges);
    way->addWidget(rbForbidMoving);
    way->addSpacing(10);
    way->addWidget(cbAutomaticallyUnlock);
    way->addStretch(1);

    auto *gbPassword = new QGroupBox(QStringLiteral("Set unlock password"), Pages);
    gbPassword->setObjectName(QStringLiteral("gbPassword"));
    edPassword1 = new QLineEdit(gbPassword);
    edPassword1->setObjectName(QStringLiteral("edPassword1"));
    edPassword1->setEchoMode(QLineEdit::Password);
    edPassword2 = new QLineEdit(gbPassword);
    edPassword2->setObjectName(QStringLiteral("edPassword2"));
    edPassword2->setEchoMode(QLineEdit::Password);
    auto *lbPassword1 = new QLabel(QStringLiteral("&Password:"), gbPassword);
    lbPassword1->setObjectName(QStringLiteral("lbPassword1"));
    lbPassword1->setBuddy(edPassword1);
    auto *lbPassword2 = new QLabel(QStringLiteral("&Re-type Password:"), gbPassword);
    lbPassword2->setObjectName(QStringLiteral("lbPassword2"));
    lbPassword2->setBuddy(edPassword2);
    auto *password = new QFormLayout(gbPassword);
    password->addRow(lbPassword1, edPassword1);
    password->addRow(lbPassword2, edPassword2);

    Pages->addWidget(gbWay);
    Pages->addWidget(gbPassword);

    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);
    btBack = new QPushButton(QStringLiteral("&Back"), this);
    btBack->setObjectName(QStringLiteral("btBack"));
    btBack->setAutoDefault(false);
    btNext = new QPushButton(QStringLiteral("&Next"), this);
    btNext->setObjectName(QStringLiteral("btNext"));
    // As the default button, Next takes Enter on both pages, so Enter also finishes on page 1.
    btNext->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto *content = new QVBoxLayout;
    content->addWidget(lbNote);
    content->addSpacing(6);
    content->addWidget(Pages, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(content, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btHelp);
    buttons->addStretch(1);
    buttons->addWidget(btBack);
    buttons->addWidget(btNext);
    buttons->addSpacing(8);
    buttons->addWidget(btCancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(buttons);
    setMinimumWidth(520);

    connect(btNext, &QPushButton::clicked, this, &TLockForm::btNextClick);
    connect(btBack, &QPushButton::clicked, this, &TLockForm::btBackClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this, [] { HelpUnit::ShowHelpTopic(QStringLiteral("MenuFile#Lock")); });

    // Translation runs first, then btBackClick sets the page-0 state and the Next caption through
    // nextCaption.
    ObjectDialog::Translate(this);
    btBackClick();
}

void TLockForm::Load(const LockUnit::TLockChoice &choice)
{
    // Each radio button follows its own mode. If the mode matches none of them, none is checked
    // and Store then gives ModeMoving.
    rbLockTheWholeApp->setChecked(choice.Mode == LockUnit::ModeWholeApp);
    rbForbitChanges->setChecked(choice.Mode == LockUnit::ModeChanges);
    rbForbidMoving->setChecked(choice.Mode == LockUnit::ModeMoving);
    cbAutomaticallyUnlock->setChecked(choice.AutoUnlock);
}

void TLockForm::Store(LockUnit::TLockChoice &choice) const
{
    // Whole app wins, then changes; with neither checked, the result is moving.
    choice.Mode = rbLockTheWholeApp->isChecked() ? LockUnit::ModeWholeApp
                  : rbForbitChanges->isChecked() ? LockUnit::ModeChanges
                                                 : LockUnit::ModeMoving;
    // Only the first field is stored; btNextClick has already made sure it equals the second
    // before accepting.
    choice.Password = edPassword1->text();
    choice.AutoUnlock = cbAutomaticallyUnlock->isChecked();
}

void TLockForm::btNextClick()
{
    // Page 0 only moves on to the password page; nothing is accepted there.
    if (Pages->currentIndex() == 0) {
        Pages->setCurrentIndex(1);
        btNext->setText(nextCaption("Finish", "&Finish"));
        btBack->setEnabled(true);
        edPassword1->setFocus();
        return;
    }
    // On a mismatch, both fields are cleared and the dialog stays on page 1, so the password is
    // typed twice again.
    if (edPassword1->text() != edPassword2->text()) {
        ShowError(Msg(QStringLiteral("PasswordNotMatch")));
        edPassword1->clear();
        edPassword2->clear();
        edPassword1->setFocus();
        return;
    }
    accept();
}

void TLockForm::btBackClick()
{
    Pages->setCurrentIndex(0);
    btNext->setText(nextCaption("Next", "&Next"));
    btBack->setEnabled(false);
    btNext->setFocus();
}

namespace LockUnit {

void Process(QWidget *form)
{
    Trace("LFU.PProcess");
    // With nothing locked, or with no form, the form keeps its usual OK handling.
    if (!form || (!IsChangesLocked() && !IsWholeAppLocked()))
        return;
    // Found by the object name that ObjectDialog::AddButtons gives OK; a form without that name
    // stays unguarded.
    auto *ok = form->findChild<QPushButton *>(QStringLiteral("btOK"));
    if (!ok)
        return;
    // The form's own OK handling is replaced, not run after the check.
    QObject::disconnect(ok, &QAbstractButton::clicked, nullptr, nullptr);
    // The button is the context object, so this handler goes away with the button.
    QObject::connect(ok, &QAbstractButton::clicked, ok, [ok] {
        if (!CheckCanClose())
            return;
        // Accepts the nearest QDialog above the button, the same result the removed connection
        // gave.
        for (QWidget *w = ok->parentWidget(); w; w = w->parentWidget())
            if (auto *dialog = qobject_cast<QDialog *>(w)) {
                dialog->accept();
                return;
            }
    });
}

bool RunLockWizard(TLockChoice &choice)
{
    TLockForm form(QtUiHostParent());
    form.Load(choice);
    // On cancel, choice is left as it was.
    if (form.exec() != QDialog::Accepted)
        return false;
    form.Store(choice);
    return true;
}

} // namespace LockUnit

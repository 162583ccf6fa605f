/*
 * Builds the crash handler's two windows: an application class that wraps every event delivery in
 * GuardedCall, and a report dialog. TDebugForm lays out a white header with the window icon and an
 * apology, then explanatory labels, a hidden read-only view of the report, and Send and Don't Send
 * buttons mapped to accept and reject. The "click here" label is watched through an event filter,
 * and its first release shows the report and makes the window taller. Texts start as English with
 * the product name filled in and are replaced through ProcessForm when a language table is loaded.
 */
#include "CrashForm.h"
#include "DebugUnit.h"

#include "CrashUnit.h"
#include "FormTextsUnit.h"
#include "LanguageUnit.h"
#include "ProductUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every "%s" in the text becomes Product::Name.
QString fill(const char *text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QStringLiteral("%s"), Product::Name);
    return s;
}

} // namespace

bool TGuardedApplication::notify(QObject *receiver, QEvent *event)
{
    // Each event delivery runs inside GuardedCall with the base notify as the wrapped call, and
    // its result is returned.
    return GuardedCall(receiver, [&] { return QApplication::notify(receiver, event); });
}

TDebugForm::TDebugForm(const QString &report, QWidget *parent) : QDialog(parent)
{
    Trace("CF.TDF.FormCreate");
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(Product::Name);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnTop"));
    // Auto-fill with a white Window colour gives the header its own white background, separate
    // from the dialog's.
    top->setAutoFillBackground(true);
    QPalette pal = top->palette();
    pal.setColor(QPalette::Window, Qt::white);
    top->setPalette(pal);
    auto *icon = new QLabel(top);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    lbProblem = new QLabel(fill("%s has encountered a problem.\r\nWe are sorry for the inconvenience."), top);
    lbProblem->setObjectName(QStringLiteral("lbProblem"));
    // Plain text keeps the product name from being read as markup.
    lbProblem->setTextFormat(Qt::PlainText);
    auto *topRow = new QHBoxLayout(top);
    topRow->addWidget(icon, 0, Qt::AlignTop);
    topRow->addWidget(lbProblem, 1);

    auto *tell = new QLabel(QStringLiteral("Please tell author about this problem."), this);
    tell->setObjectName(QStringLiteral("lbTell"));
    QFont bold = tell->font();
    bold.setBold(true);
    tell->setFont(bold);
    lbReport = new QLabel(fill("We have created an error report that you can send to help us improve\r\n%s. It does "
                               "not contain any personal information.\r\nWe will treat this report as confidential "
                               "and anonymous."),
                          this);
    lbReport->setObjectName(QStringLiteral("lbReport"));
    lbReport->setTextFormat(Qt::PlainText);
    auto *see = new QLabel(QStringLiteral("To see what data this error report contains, "), this);
    see->setObjectName(QStringLiteral("lbSee"));
    clClickHere = new QLabel(QStringLiteral("click here"), this);
    clClickHere->setObjectName(QStringLiteral("clClickHere"));
    clClickHere->setTextFormat(Qt::PlainText);
    clClickHere->setCursor(Qt::PointingHandCursor);
    // The style only makes the label look like a link; the click itself is caught by the event
    // filter, since QLabel has no click signal.
    clClickHere->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    clClickHere->installEventFilter(this);
    auto *seeRow = new QHBoxLayout;
    seeRow->addWidget(see);
    seeRow->addWidget(clClickHere);
    seeRow->addStretch(1);

    edErrorData = new QPlainTextEdit(report, this);
    edErrorData->setObjectName(QStringLiteral("edErrorData"));
    edErrorData->setReadOnly(true);
    // The report stays hidden until the link is clicked, and then clClickHereClick shows it.
    edErrorData->setVisible(false);

    btSendErrorReport = new QPushButton(QStringLiteral("&Send Error Report"), this);
    btSendErrorReport->setObjectName(QStringLiteral("btSendErrorReport"));
    btDontSend = new QPushButton(QStringLiteral("&Don't Send"), this);
    btDontSend->setObjectName(QStringLiteral("btDontSend"));
    // Don't Send is the default button, so pressing Enter closes without sending.
    btDontSend->setDefault(true);
    // Send closes the dialog as Accepted and Don't Send as Rejected.
    connect(btSendErrorReport, &QPushButton::clicked, this, &QDialog::accept);
    connect(btDontSend, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btSendErrorReport);
    buttons->addWidget(btDontSend);

    auto *main = new QVBoxLayout(this);
    main->addWidget(top);
    main->addWidget(tell);
    main->addWidget(lbReport);
    main->addLayout(seeRow);
    main->addWidget(edErrorData);
    main->addLayout(buttons);
    // A crash can come before the language table exists.
    if (Strings)
        ProcessForm(*Strings, this);
    // Focus is set last, after ProcessForm has changed the texts.
    btDontSend->setFocus();
}

bool TDebugForm::eventFilter(QObject *watched, QEvent *event)
{
    // The release is consumed so the label does nothing else with it.
    if (watched == clClickHere && event->type() == QEvent::MouseButtonRelease) {
        clClickHereClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDebugForm::clClickHereClick()
{
    // Later clicks do nothing, so the window grows only once.
    if (edErrorData->isVisible())
        return;
    // The window grows by the report view's preferred height plus 12; a hint of 192 makes it 204
    // pixels taller, at the same width.
    const int grow = edErrorData->sizeHint().height() + 12;
    edErrorData->setVisible(true);
    resize(width(), height() + grow);
}

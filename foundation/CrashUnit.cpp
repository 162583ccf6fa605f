#include "CrashUnit.h"

#include "DebugUnit.h"
#include "ErrorsUnit.h"
#include "ExecuteUnit.h"
#include "ProductUnit.h"
#include "QtUiHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cstdio>

namespace {

QMutex g_addressLock;
QString g_address = QStringLiteral("crash-report@quorvel.example");
bool g_reportOpen = false;

QString messageOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QString fill(const char *text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QStringLiteral("%s"), Product::Name);
    return s;
}

} // namespace

bool GuardedCall(QObject *receiver, const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        HandleException(receiver, std::current_exception());
        return false;
    }
}

bool TGuardedApplication::notify(QObject *receiver, QEvent *event)
{
    return GuardedCall(receiver, [&] { return QApplication::notify(receiver, event); });
}

bool TGuardedCoreApplication::notify(QObject *receiver, QEvent *event)
{
    return GuardedCall(receiver, [&] { return QCoreApplication::notify(receiver, event); });
}

void HandleException(QObject *sender, std::exception_ptr error)
{
    HandleException(sender, messageOf(error));
}

void HandleException(QObject *, const QString &message)
{
    ShowCrashReport(CrashReportText(message));
}

void ShowCrashReport(const QString &report)
{
    if (!QtUiHostInUse()) {
        const QByteArray line = report.toUtf8();
        std::fprintf(stderr, "quorvel: crash report: %s\n", line.constData());
        std::fflush(stderr);
        AddError(report);
        return;
    }
    if (g_reportOpen)
        return;
    g_reportOpen = true;
    QApplication::beep();
    {
        TDebugForm form(report, QtUiHostParent());
        if (form.exec() == QDialog::Accepted)
            SendCrashReport(report);
    }
    g_reportOpen = false;
}

QString CrashReportAddress()
{
    QMutexLocker lock(&g_addressLock);
    return g_address;
}

void SetCrashReportAddress(const QString &address)
{
    QMutexLocker lock(&g_addressLock);
    g_address = address;
}

QUrl CrashReportMailTo(const QString &report)
{
    const QString subject = QStringLiteral("\"%1 %2 Error Report\"").arg(Product::ShortName, Product::Version);
    // Every value byte outside the unreserved set is percent-encoded, so "&",
    // "=", "+", "#" and line ends in a report cannot change the address.
    QUrlQuery query;
    query.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject))
                   + QStringLiteral("&body=")
                   + QString::fromLatin1(QUrl::toPercentEncoding(QLatin1Char('"') + report + QLatin1Char('"'))));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(CrashReportAddress());
    url.setQuery(query);
    return url;
}

bool SendCrashReport(const QString &report)
{
    return OpenDocument(CrashReportMailTo(report).toString(QUrl::FullyEncoded), true);
}

TDebugForm::TDebugForm(const QString &report, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(Product::Name);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnTop"));
    top->setAutoFillBackground(true);
    QPalette pal = top->palette();
    pal.setColor(QPalette::Window, Qt::white);
    top->setPalette(pal);
    auto *icon = new QLabel(top);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    lbProblem = new QLabel(fill("%s has encountered a problem.\r\nWe are sorry for the inconvenience."), top);
    lbProblem->setObjectName(QStringLiteral("lbProblem"));
    lbProblem->setTextFormat(Qt::PlainText);
    auto *topRow = new QHBoxLayout(top);
    topRow->addWidget(icon, 0, Qt::AlignTop);
    topRow->addWidget(lbProblem, 1);

    auto *tell = new QLabel(QStringLiteral("Please tell author about this problem."), this);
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
    clClickHere = new QLabel(QStringLiteral("click here"), this);
    clClickHere->setObjectName(QStringLiteral("clClickHere"));
    clClickHere->setTextFormat(Qt::PlainText);
    clClickHere->setCursor(Qt::PointingHandCursor);
    clClickHere->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    clClickHere->installEventFilter(this);
    auto *seeRow = new QHBoxLayout;
    seeRow->addWidget(see);
    seeRow->addWidget(clClickHere);
    seeRow->addStretch(1);

    edErrorData = new QPlainTextEdit(report, this);
    edErrorData->setObjectName(QStringLiteral("edErrorData"));
    edErrorData->setReadOnly(true);
    edErrorData->setVisible(false);

    btSendErrorReport = new QPushButton(QStringLiteral("&Send Error Report"), this);
    btSendErrorReport->setObjectName(QStringLiteral("btSendErrorReport"));
    btDontSend = new QPushButton(QStringLiteral("&Don't Send"), this);
    btDontSend->setObjectName(QStringLiteral("btDontSend"));
    btDontSend->setDefault(true);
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
    btDontSend->setFocus();
}

bool TDebugForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == clClickHere && event->type() == QEvent::MouseButtonRelease) {
        clClickHereClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDebugForm::clClickHereClick()
{
    if (edErrorData->isVisible())
        return;
    const int grow = edErrorData->sizeHint().height() + 12;
    edErrorData->setVisible(true);
    resize(width(), height() + grow);
}

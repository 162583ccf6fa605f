#include "ErrorsUnit.h"

#include <cstdio>

#include "DebugUnit.h"
#include "GuardTexts.h"
#include "HintDataUnit.h"
#include "QtUiHost.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>

namespace {

constexpr int MaxErrors = 10;

QStringList g_errors;
QString g_lastError;
QPointer<QWidget> g_indicator;

void animate(bool on)
{
    if (auto *label = qobject_cast<QLabel *>(g_indicator.data()))
        if (QMovie *movie = label->movie())
            on ? movie->start() : movie->stop();
}

QString stamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc = QLocale::system();
    QString time = loc.toString(now.time(), QLocale::LongFormat);
    // The long time form ends in the zone name, which the list does not show.
    const int zone = time.lastIndexOf(QLatin1Char(' '));
    if (zone > 0 && !time.at(zone + 1).isDigit())
        time.truncate(zone);
    return loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

} // namespace

void ErrorsUnit::Init(QWidget *indicator)
{
    Trace("EU.IInit");
    g_errors.clear();
    g_lastError.clear();
    g_indicator = indicator;
    if (indicator) {
        THintData hint;
        hint.Address = QStringLiteral("<b>") + GuardText("SomeErrorsOccured") + QStringLiteral("</b>");
        hint.Text = GuardText("MoreInformation");
        indicator->setToolTip(hint.ToHint());
    }
}

namespace {
bool g_echo = false;
}

void ErrorsUnit::SetEchoToStderr(bool on)
{
    g_echo = on;
}

void ErrorsUnit::Destroy()
{
    Trace("EU.DDestroy");
    g_errors.clear();
    g_lastError.clear();
    g_indicator = nullptr;
}

void AddError(const QString &text)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [text] { AddError(text); }, Qt::QueuedConnection);
        return;
    }
    Trace("EU.AEAddError");
    if (IsClosing())
        return;
    if (g_indicator) {
        g_indicator->show();
        animate(true);
        g_indicator->raise();
    }
    if (text == g_lastError)
        return;
    g_lastError = text;
    while (g_errors.size() >= MaxErrors)
        g_errors.removeFirst();
    g_errors << stamp() + QStringLiteral(": ") + text;
    if (g_echo) {
        const QByteArray line = g_errors.last().toUtf8();
        std::fprintf(stderr, "quorvel: error: %s\n", line.constData());
        std::fflush(stderr);
    }
}

void ShowErrors()
{
    Trace("EU.SEShowErrors");
    if (IsClosing())
        return;
    if (g_indicator) {
        animate(false);
        g_indicator->hide();
    }
    const QStringList list = g_errors;
    g_errors.clear();
    g_lastError.clear();
    if (QtUiHostInUse()) {
        TErrorsForm form(QtUiHostParent());
        form.ErrorsList->setPlainText(list.join(QLatin1Char('\n')));
        form.exec();
    } else {
        UiHost().ShowInfo(list.join(QLatin1Char('\n')));
    }
}

QStringList ErrorList() { return g_errors; }
QString LastError() { return g_lastError; }

TErrorsForm::TErrorsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ErrorsForm"));
    setWindowTitle(QStringLiteral("Some Errors Occurred"));
    ErrorsList = new QPlainTextEdit(this);
    ErrorsList->setObjectName(QStringLiteral("ErrorsList"));
    ErrorsList->setReadOnly(true);
    ErrorsList->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: lime; font-weight: bold; }"));
    btOK = new QPushButton(GuardText("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 300);
}

void TErrorsForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (IsClosingOrNotStarted())
        return;
    Trace("EU.TEF.FormResize");
    const int w = width(), h = height();
    ErrorsList->setGeometry(0, 0, w, h - 41);
    btOK->move((w - btOK->width()) / 2, h - 36);
}

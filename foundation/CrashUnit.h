#pragma once
// The application-wide handler for unhandled errors: any exception that
// leaves an event handler becomes a crash report that the user may mail to
// us; the program then goes on.
#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>

// Runs one delivery; an exception that leaves it goes to HandleException and
// the delivery counts as not handled.
bool GuardedCall(QObject *receiver, const std::function<bool()> &deliver);

class TGuardedCoreApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

// Builds the report from the error (std::exception or anything else) and
// shows it. Worker threads pass their errors here through the main thread.
void HandleException(QObject *sender, std::exception_ptr error);
void HandleException(QObject *sender, const QString &message);
// Through the installed IUiHost: the desktop shows the crash-report window,
// headless runs write a line on stderr and an entry in the error list.
void ShowCrashReport(const QString &report);

// The mailbox crash reports are addressed to.
QString CrashReportAddress();
void SetCrashReportAddress(const QString &address);
// The "mailto:" address that hands a report to the user's mail program.
QUrl CrashReportMailTo(const QString &report);
// Hands the report to the mail program; nothing is sent by us.
bool SendCrashReport(const QString &report);

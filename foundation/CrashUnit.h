#pragma once
// The application-wide handler for unhandled errors: any exception that
// leaves an event handler becomes a crash report that the user may mail to
// us; the program then goes on.
#include <QApplication>
#include <QDialog>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Runs one delivery; an exception that leaves it goes to HandleException and
// the delivery counts as not handled.
bool GuardedCall(QObject *receiver, const std::function<bool()> &deliver);

class TGuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

class TGuardedCoreApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

// Builds the report from the error (std::exception or anything else) and
// shows it. Worker threads pass their errors here through the main thread.
void HandleException(QObject *sender, std::exception_ptr error);
void HandleException(QObject *sender, const QString &message);
// With the Qt host: the crash-report window (a second report while one is
// open is dropped). Otherwise: a line on stderr and an entry in the error list.
void ShowCrashReport(const QString &report);

// The mailbox crash reports are addressed to.
QString CrashReportAddress();
void SetCrashReportAddress(const QString &address);
// The "mailto:" address that hands a report to the user's mail program.
QUrl CrashReportMailTo(const QString &report);
// Hands the report to the mail program; nothing is sent by us.
bool SendCrashReport(const QString &report);

class TDebugForm : public QDialog {
    Q_OBJECT
public:
    explicit TDebugForm(const QString &report, QWidget *parent = nullptr);

    QLabel *lbProblem;
    QLabel *lbReport;
    QLabel *clClickHere;
    QPlainTextEdit *edErrorData;
    QPushButton *btSendErrorReport;
    QPushButton *btDontSend;

    void clClickHereClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

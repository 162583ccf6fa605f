#pragma once
// The windows of the crash handler: the application whose event deliveries
// are guarded, and the crash-report window that offers the report to the
// user's mail program.
#include <QApplication>
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TGuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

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

#pragma once
// Non-fatal errors (a failed probe, an unsent mail, an unwritable file) are
// collected quietly, the 10 most recent, and an indicator on the main window
// tells that some occurred; the list is shown when the indicator is clicked.
#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace ErrorsUnit {
// Remembers the main window's indicator (any widget; a QLabel with a movie
// is animated) and gives it its hint.
void Init(QWidget *indicator);
void Destroy();
// Headless runs have nobody to click the indicator: each entry is also
// written to stderr, so the service's journal carries it.
void SetEchoToStderr(bool on);
} // namespace ErrorsUnit

// Adds "<date> <time>: text". A text equal to the last one is not listed
// again. Nothing while the program closes. Safe from any thread: other
// threads' errors are queued to the main thread.
void AddError(const QString &text);
// Shows the list in the error window (through IUiHost without the Qt host)
// and empties it. Nothing while the program closes.
void ShowErrors();

QStringList ErrorList();
QString LastError();

class TErrorsForm : public QDialog {
    Q_OBJECT
public:
    explicit TErrorsForm(QWidget *parent = nullptr);

    QPlainTextEdit *ErrorsList;
    QPushButton *btOK;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

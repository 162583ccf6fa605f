#pragma once
// The error list's window and the main window's indicator that announces it.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// Makes the widget the error indicator (any widget; a QLabel with a movie is
// animated): shown when an error is added, hidden when the list is shown.
// nullptr detaches it.
void AttachErrorIndicator(QWidget *indicator);
// The indicator's hint in the language of the moment.
QString ErrorIndicatorHint();

class TErrorsForm : public QDialog {
    Q_OBJECT
public:
    explicit TErrorsForm(QWidget *parent = nullptr);

    QPlainTextEdit *ErrorsList;
    QPushButton *btOK;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

#pragma once
// The unlock window: asks for the lock password and, when it is given a
// verifier, refuses to close on OK until the password matches it.
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordForm : public QDialog {
    Q_OBJECT
public:
    // With an empty verifier the window only collects the text.
    explicit TPasswordForm(const QString &verifier = {}, QWidget *parent = nullptr);

    QGroupBox *gbPassword;
    QLabel *lbPassword;
    QLineEdit *edPassword;
    QPushButton *btOK;
    QPushButton *btCancel;

    void done(int result) override;

private:
    void btOKClick();

    QString verifier_;
    bool checkArmed_ = false;
};

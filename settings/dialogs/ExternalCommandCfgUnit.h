#pragma once
// The properties of an external command: its name, program, parameters and
// the device types it belongs to.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class TExternalCommand;
class TFileEdit;

class TExternalCommandCfgForm : public QDialog {
    Q_OBJECT
public:
    explicit TExternalCommandCfgForm(QWidget *parent = nullptr);

    QLineEdit *edComment;
    TFileEdit *edApplication;
    QLineEdit *edParameters;
    QLabel *lbNote;
    QListWidget *edGroups;
    QMenu *pmGroups;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    void Load(const TExternalCommand &command);
    // The texts without blanks around them; every type checked means every
    // type, stored as no type at all.
    void Store(TExternalCommand &command) const;
    void CheckAll(bool checked);

    // A comment and a program are needed, and the lock must allow changes.
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString shownHint_;
};

namespace ExternalCommandCfgUnit {
bool Configure(TExternalCommand &command);
} // namespace ExternalCommandCfgUnit

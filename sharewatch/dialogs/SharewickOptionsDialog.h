#pragma once
// The watcher's options dialog, pages chosen in a list on the left. It edits
// copies of the options and of the kick list; OK keeps them and saves
// "Sharewick.ini", Cancel drops them. And the dialog of one kick-list entry.
#include "SharewickOptionsUnit.h"

#include <QDialog>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class TFileEdit;

// "Item Properties": one kick-list entry.
class TKickCfgForm : public QDialog {
    Q_OBJECT
public:
    explicit TKickCfgForm(QWidget *parent = nullptr);

    void Load(const TKick &kick);
    // Use and the choices; a text only where "Specified" was chosen.
    void Store(TKick &kick) const;
    // The text fields are open only for "Specified" on a used entry.
    void UpdateEnabled();

    QCheckBox *cbUse;
    QRadioButton *rbAnyComputer;
    QRadioButton *rbComputer;
    QLineEdit *edComputer;
    QRadioButton *rbAnyUser;
    QRadioButton *rbUser;
    QLineEdit *edUser;
    QPushButton *btOK;
    QPushButton *btCancel;
};

// Runs the entry's dialog; true on OK with the entry changed.
bool ConfigureKick(TKick &kick, QWidget *parent);

class TSharewickOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSharewickOptionsDialog(QWidget *parent = nullptr);

    // The page shown; kept as "CfgPage" when the dialog is confirmed.
    void ShowPage(int page);
    int Page() const;

    // The copies being edited.
    const std::vector<TKick> &KickCopies() const { return kicks_; }
    const QStringList &AppCopies() const { return apps_; }

    // List buttons.
    void AddKick();
    void EditKick();
    void DeleteKick();
    void ClearKicks();
    void AddApp();
    void EditApp();
    void DeleteApp();
    void ClearApps();

    QTreeWidget *tvPages;
    QStackedWidget *Stack;
    // General.
    QDoubleSpinBox *edRefreshRate;
    QSpinBox *edConnectionsToRemember;
    QSpinBox *edFilesToRemember;
    QCheckBox *cbRememberWithFilesOnly;
    // Notification.
    QCheckBox *cbSoundOnConnection;
    QCheckBox *cbSoundOnFirstShareOpened;
    QCheckBox *cbSoundOnAnyShareOpened;
    QCheckBox *cbSoundOnFirstFileOpened;
    QCheckBox *cbSoundOnAnyFileOpened;
    QCheckBox *cbAccordingToKicklick;
    QCheckBox *cbPlaySound;
    TFileEdit *edSoundFileName;
    QCheckBox *cbPopup;
    QCheckBox *cbBalloon;
    // Kick list.
    QRadioButton *rbWhiteList;
    QRadioButton *rbBlackList;
    QPushButton *btKickNobody;
    QPushButton *btKickAccordingToKicklist;
    QPushButton *btKickEverybody;
    QTreeWidget *edKickList;
    QPushButton *btKickAdd;
    QPushButton *btKickEdit;
    QPushButton *btKickDelete;
    QPushButton *btKickClear;
    // Applications.
    QCheckBox *cbKickAllWhileExecutedApp;
    QListWidget *edAppList;
    QPushButton *btAppAdd;
    QPushButton *btAppEdit;
    QPushButton *btAppDelete;
    QPushButton *btAppClear;
    // Remote.
    QCheckBox *cbRemote;
    QLineEdit *edRemoteComputer;
    // Report.
    QPushButton *btEditTemplate;
    QRadioButton *rbOpenInWord;
    QRadioButton *rbOpenInBrowser;
    // Hot key.
    QKeySequenceEdit *edHotKey;

    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

private:
    void accept() override;
    void fillKicks(int select);
    void fillApps(int select);
    void updateButtons();
    // A window title through the picker; trimmed, false when none was given.
    bool pickTitle(QString &title);

    std::vector<TKick> kicks_;
    QStringList apps_;
    QButtonGroup *kickStatus_;
};

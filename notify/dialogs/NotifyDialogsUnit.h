#pragma once
// The dialogs of the notifications: the actions of one rule, the choice of
// recipients from the standard list, and the options of the log, report,
// message window and mail texts. Each is translated, and while changes are
// locked its OK asks for the unlock password first.
#include "Join.h"
#include "NotificationUnit.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFileEdit;
class TMyComboEdit;
class TMediaCommands;

class TAddEventForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddEventForm(QWidget *parent = nullptr);

    QCheckBox *cbVerify;
    QSpinBox *edVerifyCount;
    QCheckBox *cbOnlyOnce;
    QCheckBox *cbSaveToLogFile;
    QPushButton *btCfgLog;
    QCheckBox *cbShowMessage;
    QPushButton *btCfgMessages;
    QCheckBox *cbAnimateTrayIcon;
    QCheckBox *cbSendEmail;
    TMyComboEdit *edSendTo;
    QPushButton *btEmailCfg;
    QCheckBox *cbPlaySound;
    TFileEdit *edSoundFile;
    QPushButton *btRec;
    QPushButton *btStop;
    QCheckBox *cbExecute;
    TFileEdit *edApplication;
    QLineEdit *edParameters;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    void Load(TNotification &rule);
    void Store(TNotification &rule) const;
    void UpdateEnabled();
    void accept() override;
    void done(int result) override;
    ~TAddEventForm() override;

    // Sound recording into a new wave file under "Sounds".
    void btRecClick();
    void btStopClick();
    // The capture device of the recordings ("default" unless set).
    static QString RecordDevice;

private:
    // Sends the commands in order; at the first error closes the device,
    // shows the error and gives False.
    bool media(const QStringList &commands);
    bool verifyAllowed_ = false;
    std::unique_ptr<TMediaCommands> media_;
};

class TRecipientsCfgForm : public QDialog {
    Q_OBJECT
public:
    explicit TRecipientsCfgForm(QWidget *parent = nullptr);

    QListWidget *edList;
    QPushButton *btAdd;
    QPushButton *btEdit;
    QPushButton *btDelete;
    QPushButton *btOK;
    QPushButton *btCancel;

    void Load(const QString &recipients, const QStringList &standard);
    // The checked addresses joined by "; ", and every listed address.
    QString Checked() const;
    QStringList All() const;
    void btAddClick();
    void btEditClick();
    void btDeleteClick();
    void UpdateEnabled();
    void accept() override;
};

class TNotificationCfgForm : public QDialog {
    Q_OBJECT
public:
    explicit TNotificationCfgForm(QWidget *parent = nullptr);

    QTabWidget *Pages;
    TMyComboEdit *edFileName;
    QCheckBox *cbWeb;
    QSpinBox *edDays;
    QCheckBox *cbHideMessage;
    QSpinBox *edMessageTimeOut;
    QLineEdit *edHeader;
    QPlainTextEdit *edBody;
    QLineEdit *edWhenWakesUp;
    QLineEdit *edWhenGoesDown;
    QPushButton *btTime;
    QPushButton *btName;
    QPushButton *btAddress;
    QPushButton *btIP;
    QPushButton *btEvents;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    void Load(const TNotifyOptions &options);
    void Store(TNotifyOptions &options) const;
    // Puts a placeholder's text in place of the selection of the text
    // control that had the focus last.
    void InsertPlaceholder(const QString &text);
    void UpdateEnabled();
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *lastEdit_ = nullptr;
};

namespace NotifyDialogs {

// The rule dialog; on OK the rule is changed and its recipients and sound
// become the defaults of the next new rule.
bool Configure(TNotification &rule);
// The recipients dialog on a "; "-separated text.
bool ChangeRecipients(QString &recipients);
// The options dialog on page 0 (General) or 1 (Message); saves on OK.
bool ChangeOptions(int page);

// Where the program's Options dialog opens on its mail page; the desktop's
// wiring installs it.
extern TJoin<void()> EMailOptionsHook;
void OpenEMailOptions();

// Makes the notifications show their message window: installs
// NotificationUnit::MessageHook, for as long as the desktop's wiring lasts.
void Install();
// Removes it, and closes the window.
void Uninstall();

} // namespace NotifyDialogs

#pragma once
// The pages the main Options dialog and the inventory options share: the
// mail server the notifications use, the language list with its file tools,
// and the program-wide start-up and tray options. Each page builds its
// controls into a widget of the owning dialog (so the controls keep that
// dialog's language keys), fills them and stores them.
#include "NotificationUnit.h"
#include "ShortcutUnit.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
struct TConfigValues;

// Server, reply-to, encoding and log-in of the SMTP client.
class TMailServerPage : public QObject {
    Q_OBJECT
public:
    explicit TMailServerPage(QWidget *parent);

    // Fills the controls; a stored password is never shown, not even masked.
    void Load(const TEMailCfg &mail);
    // The record as edited: a password typed here is stored in the Base64
    // form the SMTP client sends; an untouched one stays as stored.
    TEMailCfg Edited(const TEMailCfg &mail) const;
    // Takes the edits over and writes the notification file when anything
    // differs; true when it did.
    bool Store();
    void UpdateEnabled();

    QLineEdit *edAddress;
    QLineEdit *edReplyTo;
    QComboBox *edEncoding;
    QCheckBox *cbAuthorization;
    QLineEdit *edSMTPUserName;
    QLineEdit *edSMTPPassword;

private:
    bool passwordEdited_ = false;
};

// The language list: the built-in English first, then the files of the
// "Languages" folder; the current one is marked.
class TLanguageCfg : public QObject {
    Q_OBJECT
public:
    // With a source of fresh language-file lines the page also offers Edit,
    // Update and Create new; without one only Set as current.
    TLanguageCfg(QWidget *parent, std::function<QStringList()> freshLines = {});

    void Fill();

    QListWidget *edLanguages;
    QPushButton *btEditLng = nullptr;
    QPushButton *btSetAsCurrentLng;
    QPushButton *btUpdateLng = nullptr;
    QPushButton *btCreateNewLng = nullptr;

private:
    void command(const QString &name);

    std::function<QStringList()> freshLines_;
};

// Start-up, tray and minimising options and a hot key.
class TOtherPage : public QObject {
    Q_OBJECT
public:
    explicit TOtherPage(QWidget *parent);

    void Load(const TConfigValues &values, TShortCut hotKey);
    // Takes the options over; true when any differs.
    bool Store(TConfigValues &values) const;
    TShortCut HotKey() const;

    QCheckBox *cbLaunchOnStartup;
    QCheckBox *cbAllowOnlyOneCopy;
    QCheckBox *cbLaunchAsMinimized;
    QCheckBox *cbShowTrayIcon;
    QCheckBox *cbMinimizeInTray;
    QCheckBox *cbMinimizeByESC;
    QCheckBox *cbMinimizeOnClose;
    QKeySequenceEdit *edHotKey;
    QCheckBox *cbCheckNewVersion;
};

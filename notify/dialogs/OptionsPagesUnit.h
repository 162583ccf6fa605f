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

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QVBoxLayout;
class QKeySequenceEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
struct TConfigValues;

// The parts both options dialogs are built of. Controls are named for the
// language file.
namespace OptionsPages {

QLineEdit *Edit(QWidget *parent, const char *name);
QSpinBox *Spin(QWidget *parent, const char *name, int low, int high);
// Added to layout.
QCheckBox *Check(QWidget *parent, QBoxLayout *layout, const char *name, const char *text);
// A button that leaves Enter to the dialog's OK; added to layout when one
// is given.
QPushButton *Button(QWidget *parent, const char *name, const char *text, QBoxLayout *layout = nullptr);

// An options dialog's frame: the page tree at the left, menuWidth wide, and
// at its right the chosen page's bold header over the pages. Top is the
// dialog's own layout, for the buttons below.
struct TFrame {
    QVBoxLayout *Top;
    QTreeWidget *Menu;
    QLabel *Header;
    QStackedWidget *Notebook;
};
TFrame BuildFrame(QDialog &dialog, int menuWidth);
// A new, named page at the end of the notebook.
QWidget *NewPage(QStackedWidget *notebook, const char *name);

} // namespace OptionsPages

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

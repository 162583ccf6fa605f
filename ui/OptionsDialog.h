#pragma once
// The "Options" dialog: a tree of pages on the left, one page per entry on
// the right. It edits the program settings, copies of the device types,
// line types and external commands, the current map's appearance and the
// mail-server record. OK stores everything and saves the settings; Cancel
// leaves every list and value as it was.
#include "AppearanceUnit.h"
#include "NotificationUnit.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class TCfgListBox;
class TLanguageCfg;
class TMailServerPage;
class TOtherPage;

namespace OptionsDialog {

// Runs the dialog modally; True on OK. What OK stored is announced through
// SettingsNotice.
bool ChangeData(QWidget *parent = nullptr);

} // namespace OptionsDialog

class TCfgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCfgForm(QWidget *parent = nullptr);
    ~TCfgForm() override;

    enum { PageCount = 13 };

    QTreeWidget *edMenu;
    QStackedWidget *Notebook;
    QLabel *lbHeader;

    // Appearance
    QPushButton *clBevelColor;
    QSpinBox *edIndent;
    QPushButton *cbActiveColor;
    QPushButton *cbInactiveColor;
    QPushButton *btNameFont;
    QLineEdit *edBackGroundFileName;
    QPushButton *btBackGroundFileName;
    QCheckBox *cbTileBackgroundImage;
    QPushButton *cbBackGroundColor;
    // Maps server
    QCheckBox *cbUpdateMaps;
    QLineEdit *edUpdateFolder;
    QCheckBox *cbConfirmUpdate;
    QCheckBox *cbUploadMaps;
    QLineEdit *edUploadFolder;
    QCheckBox *cbUseTheSameFolder;
    // Lists
    TCfgListBox *edList;
    QLabel *imagePreview;
    TCfgListBox *edLines;
    TCfgListBox *edExtCmds;
    QCheckBox *cbMenuForExtCmds;
    // Ping
    QSpinBox *edPingPeriod;
    QSpinBox *edPingTimeOut;
    QRadioButton *cbIcmpDll;
    QRadioButton *cbRawSocket;
    QCheckBox *cbEcomonyPingMode;
    // Trace route
    QCheckBox *cbUpdateTraceRoute;
    QSpinBox *edTraceRouteUpdatePeriod;
    QCheckBox *cbLogTraceRoute;
    QLineEdit *edTraceRouteLogFile;
    QCheckBox *cbResolveTraceRouteHostNames;
    // Export
    QCheckBox *cbExportToBitmap;
    QLineEdit *edBitmapFileName;
    QCheckBox *cbUpdateDesktop;
    QCheckBox *cbExportToGif;
    QLineEdit *edGifFileName;
    QCheckBox *cbExportBackground;
    // Mail server, shared with the inventory options
    TMailServerPage *MailServer;
    // Mouse
    QRadioButton *cbExecuteFirstCommand;
    QRadioButton *cbConfigureObject;
    QRadioButton *cbOpen;
    QRadioButton *cbOpenInTotalCmd;
    QRadioButton *cbOpenInFAR;
    // The five above, each with the value of "OnDoubleClickAction" it stands for.
    QButtonGroup *rgOnDoubleClick;
    // Service
    QPushButton *btInstallService;
    QPushButton *btUninstallService;
    QPushButton *btViewServices;
    // Other and Language, shared with the inventory options
    TOtherPage *OtherPage;
    TLanguageCfg *LanguagePage;

    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // Shows the page of that index and selects its tree entry.
    void SelectPage(int index);
    int CurrentPage() const;
    // The buttons of a list page by the list ("Add", "AddCopy", "Edit",
    // "Delete", "Up", "Down"); nullptr when the page has none.
    QPushButton *ListButton(TCfgListBox *list, const QString &name) const;
    // The list-page commands, as the buttons run them.
    void AddRecord(TCfgListBox *list);
    void AddCopy(TCfgListBox *list);

    // Stores every page and saves (OK).
    void StoreAll();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *newPage(const char *name);
    void buildAppearance();
    void buildMaps();
    TCfgListBox *buildList(const char *page, const char *list, bool upDown);
    void buildPing();
    void buildTraceRoute();
    void buildExport();
    void buildMail();
    void buildMouse();
    void buildService();
    void buildOther();
    void buildLanguage();
    void fill();
    void updateButtons(TCfgListBox *list);
    void updateEnabled();
    void showTypePicture();
    // An appearance control changed: asks for edit mode when it is off.
    void appearanceChanged();
    void pickColor(QPushButton *button, TColor &color);
    void showColors();

    TAppearance appearance_;
    TColor fontColorBefore_ = 0;
    bool appearanceTouched_ = false;
    bool filling_ = false;
    int savedNextGroupID_ = 0;
    int savedNextLineTypeID_ = 0;
    bool shownOnce_ = false;
    std::vector<std::pair<TCfgListBox *, std::vector<QPushButton *>>> listButtons_;
};

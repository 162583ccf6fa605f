/*
 * Builds the options dialog: a tree of page names beside a stacked widget with one page per kPages
 * entry. The pages are filled from the configuration, the current map's appearance, and copies of
 * the device types, line types and external commands. The three list pages edit only those copies.
 * StoreAll, which ChangeData runs after OK, moves the copies back into the live collections and
 * writes every page into the configuration, the current map, the mail settings and the maps server
 * before saving. On cancel, the destructor rolls back the group and line-type ID counters from
 * which new records drew their IDs.
 */
#include "OptionsDialog.h"
#include "DebugUnit.h"

#include "ActionsUnit.h"
#include "CfgListUnit.h"
#include "FormTextsUnit.h"
#include "Config.h"
#include "ErrorsUnit.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "ExternalCommandUnit.h"
#include "FontTextUnit.h"
#include "GroupUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "LineTypeUnit.h"
#include "LockFormUnit.h"
#include "MainWindowHooks.h"
#include "MainFormUnit.h"
#include "FtpAddressDialog.h"
#include "MapsServerUtils.h"
#include "MapsUnit.h"
#include "MyStrUnit.h"
#include "ObjectDialogUnit.h"
#include "OptionsPagesUnit.h"
#include "QtConvertUnit.h"
#include "RegistryUnit.h"
#include "Service.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

using OptionsPages::Button;
using OptionsPages::Check;
using OptionsPages::Edit;
using OptionsPages::Spin;

namespace {


// The order of kPages must match the order in which the build functions create notebook pages: a
// tree row's index picks both the notebook page and the help topic.
struct TPageInfo {
    const char *key;
    const char *page;
    const char *help;
};
// The tree entry of each page (its message key), the page's name and its
// help topic.
const TPageInfo kPages[TCfgForm::PageCount] = {
    {"Appearance", "Appearance", "Options"}, {"Maps", "Maps", "MapsServer"},   {"Devices", "Devices", "Options"},
    {"Lines", "Lines", "Options"},           {"Commands", "ExtCmd", "ExtCmds"}, {"Ping", "Ping", "Options"},
    {"TraceRoute", "TraceRoute", "Options"}, {"Export", "Export", "Options"},   {"EMail", "MailServer", "EMail"},
    {"MouseItem", "Mouse", "Options"},       {"Service", "Service", "Service"}, {"Other", "Other", "System"},
    {"Language", "Language", "Lng"},
};

QRadioButton *radio(QWidget *parent, QBoxLayout *layout, const char *name, const char *text)
{
    // Adds a radio button with the given object name and text to the layout and returns it.
    auto *r = new QRadioButton(QString::fromLatin1(text), parent);
    r->setObjectName(QLatin1String(name));
    layout->addWidget(r);
    return r;
}

// A colour button shows its colour as a swatch and its name.
void showColor(QPushButton *b, TColor color)
{
    QPixmap swatch(16, 16);
    swatch.fill(ColorToQColor(color));
    b->setIcon(QIcon(swatch));
    b->setText(ColorDisplayName(color));
}

template <class T>
std::vector<std::unique_ptr<T>> takeAs(TCfgListBox *list)
{
    std::vector<std::unique_ptr<T>> out;
    for (auto &r : list->TakeRecords())
        out.emplace_back(static_cast<T *>(r.release()));
    return out;
}

} // namespace

namespace OptionsDialog {

// On cancel, returns false with nothing stored. On OK, everything is stored while the form still
// exists, and the destructor then sees an accepted result and keeps the ID counters.
bool ChangeData(QWidget *parent)
{
    Trace("OD.CDChangeData");
    TCfgForm form(parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.StoreAll();
    return true;
}

} // namespace OptionsDialog

// -------------------------------------------------------------------- build

TCfgForm::TCfgForm(QWidget *parent) : QDialog(parent)
{
    Trace("OD.TCF.FormCreate");
    setObjectName(QStringLiteral("CfgForm"));
    setWindowTitle(QStringLiteral("Options"));
    const OptionsPages::TFrame frame = OptionsPages::BuildFrame(*this, 150);
    QVBoxLayout *top = frame.Top;
    edMenu = frame.Menu;
    edMenu->setRootIsDecorated(false);
    lbHeader = frame.Header;
    Notebook = frame.Notebook;

    buildAppearance();
    buildMaps();
    edList = buildList("Devices", "edList", false);
    edLines = buildList("Lines", "edLines", false);
    edExtCmds = buildList("ExtCmd", "edExtCmds", true);
    buildPing();
    buildTraceRoute();
    buildExport();
    buildMail();
    buildMouse();
    buildService();
    buildOther();
    buildLanguage();
    // The pages' enabled controls follow these boxes.
    for (QCheckBox *c : {cbUpdateMaps, cbUploadMaps, cbUseTheSameFolder, cbUpdateTraceRoute, cbLogTraceRoute,
                         cbExportToBitmap, cbExportToGif})
        connect(c, &QCheckBox::toggled, this, [this] { updateEnabled(); });
    // One tree row per kPages entry, in order, so a row's index is its page's index.
    for (const TPageInfo &p : kPages)
        new QTreeWidgetItem(edMenu, {Msg(QLatin1String(p.key))});

    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, top, QString());
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    // The help button's default handler is replaced by one that opens the help topic of the page
    // being shown.
    disconnect(btHelp, &QPushButton::clicked, nullptr, nullptr);
    connect(btHelp, &QPushButton::clicked, this,
            [this] { HelpUnit::ShowHelpTopic(QLatin1String(kPages[CurrentPage()].help)); });
    // Picking a tree row shows the notebook page with the same index and copies the row's text
    // into the header.
    connect(edMenu, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        const int index = edMenu->indexOfTopLevelItem(item);
        Notebook->setCurrentIndex(index);
        lbHeader->setText(item->text(0) + QLatin1Char(' '));
    });

    ObjectDialog::Translate(this);
    LockUnit::Process(this);
    // The counters are saved before any new record can draw an ID, so that the destructor can
    // restore them on cancel.
    savedNextGroupID_ = GroupUnit::Groups().NextGroupID;
    savedNextLineTypeID_ = TLineTypeUnit::NextLineTypeID();
    fill();
    resize(640, 480);
}

TCfgForm::~TCfgForm()
{
    // Cancel (or OK after StoreAll took them): the copies go, and the counters
    // the copies drew new IDs from are as they were.
    if (result() != QDialog::Accepted) {
        GroupUnit::Groups().NextGroupID = savedNextGroupID_;
        TLineTypeUnit::SetNextLineTypeID(savedNextLineTypeID_);
    }
    CfgListFreeItems(*edList);
    CfgListFreeItems(*edLines);
    CfgListFreeItems(*edExtCmds);
}

QWidget *TCfgForm::newPage(const char *name)
{
    return OptionsPages::NewPage(Notebook, name);
}

void TCfgForm::buildAppearance()
{
    QWidget *p = newPage("Appearance");
    auto *l = new QFormLayout(p);
    // The colour and font buttons edit appearance_, the form's working copy of the map's
    // appearance; the indent, picture file and tile box are read from their controls only in
    // StoreAll.
    clBevelColor = Button(p, "clBevelColor", "");
    edIndent = Spin(p, "edIndent", -100, 100);
    cbActiveColor = Button(p, "cbActiveColor", "");
    cbInactiveColor = Button(p, "cbInactiveColor", "");
    btNameFont = Button(p, "btNameFont", "&Font...");
    auto *bg = new QHBoxLayout;
    edBackGroundFileName = Edit(p, "edBackGroundFileName");
    btBackGroundFileName = Button(p, "btBackGroundFileName", "...");
    bg->addWidget(edBackGroundFileName, 1);
    bg->addWidget(btBackGroundFileName);
    cbTileBackgroundImage = new QCheckBox(QStringLiteral("&Tile background image"), p);
    cbTileBackgroundImage->setObjectName(QStringLiteral("cbTileBackgroundImage"));
    cbBackGroundColor = Button(p, "cbBackGroundColor", "");
    l->addRow(ObjectDialog::Label(p, "lbBevelColor", "&Selection color", clBevelColor), clBevelColor);
    l->addRow(ObjectDialog::Label(p, "lbIndent", "&Indent of names", edIndent), edIndent);
    l->addRow(ObjectDialog::Label(p, "lbActiveColor", "Names of &active devices", cbActiveColor), cbActiveColor);
    l->addRow(ObjectDialog::Label(p, "lbInactiveColor", "Names of i&nactive devices", cbInactiveColor),
              cbInactiveColor);
    l->addRow(ObjectDialog::Label(p, "lbNameFont", "Name font", btNameFont), btNameFont);
    l->addRow(ObjectDialog::Label(p, "lbBackGroundFileName", "&Background image", edBackGroundFileName), bg);
    l->addRow(QString(), cbTileBackgroundImage);
    l->addRow(ObjectDialog::Label(p, "lbBackGroundColor", "Background &color", cbBackGroundColor),
              cbBackGroundColor);

    connect(clBevelColor, &QPushButton::clicked, this,
            [this] { pickColor(clBevelColor, appearance_.SelectedBevelColor); });
    connect(cbActiveColor, &QPushButton::clicked, this,
            [this] { pickColor(cbActiveColor, appearance_.NameFont.colour); });
    connect(cbInactiveColor, &QPushButton::clicked, this,
            [this] { pickColor(cbInactiveColor, appearance_.InactiveColor); });
    connect(cbBackGroundColor, &QPushButton::clicked, this,
            [this] { pickColor(cbBackGroundColor, appearance_.BackGroundColor); });
    connect(btNameFont, &QPushButton::clicked, this, [this] {
        // The font dialog works on a copy, so cancelling it leaves appearance_ untouched.
        FontSpec font = appearance_.NameFont;
        const TColor before = font.colour;
        if (!UiHost().PickFont(font))
            return;
        // A new font colour becomes the active colour, and the inactive one
        // too when that was the same as the old font colour.
        if (font.colour != before && appearance_.InactiveColor == before)
            appearance_.InactiveColor = font.colour;
        appearance_.NameFont = font;
        showColors();
        appearanceChanged();
    });
    connect(btBackGroundFileName, &QPushButton::clicked, this, [this] {
        QString file = edBackGroundFileName->text();
        // The picker starts in the program's Maps folder. setText fires textChanged, which counts
        // as an appearance change.
        if (UiHost().PickOpenFile(QStringLiteral("Background image"), ExpandProgramPath(QStringLiteral("Maps")),
                                  ObjectDialog::PictureFilter(), file))
            edBackGroundFileName->setText(file);
    });
    // Every appearance control reports to appearanceChanged, which ignores these calls while fill
    // runs.
    connect(edIndent, &QSpinBox::valueChanged, this, [this] { appearanceChanged(); });
    connect(edBackGroundFileName, &QLineEdit::textEdited, this, [this] { appearanceChanged(); });
    connect(edBackGroundFileName, &QLineEdit::textChanged, this, [this] { appearanceChanged(); });
    connect(cbTileBackgroundImage, &QCheckBox::toggled, this, [this] { appearanceChanged(); });
}

void TCfgForm::buildMaps()
{
    QWidget *p = newPage("Maps");
    auto *l = new QVBoxLayout(p);
    // A folder edit with its two pickers: a folder on this computer or a
    // share, or an address on an FTP server.
    const auto folderRow = [this, p, l](QLineEdit *&edit, const char *name, const char *folderButton,
                                       const char *ftpButton) {
        edit = Edit(p, name);
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        QPushButton *folder = Button(p, folderButton, "...");
        QPushButton *ftp = Button(p, ftpButton, "&FTP...");
        row->addWidget(folder);
        row->addWidget(ftp);
        l->addLayout(row);
        // The handlers capture the edit pointer by value, because edit refers to the member the
        // caller passes in.
        QLineEdit *target = edit;
        connect(folder, &QPushButton::clicked, this, [target] {
            QString dir = target->text();
            if (UiHost().PickFolder(Msg(QStringLiteral("SelectDirectory")), dir))
                target->setText(dir);
        });
        connect(ftp, &QPushButton::clicked, this, [this, target] {
            QString address = target->text();
            if (FtpAddressDialog::EditFTPAddress(address, false, this))
                target->setText(address);
        });
        // Editing a folder brings the enabled states up to date.
        connect(edit, &QLineEdit::textChanged, this, [this] { updateEnabled(); });
    };
    cbUpdateMaps = Check(p, l, "cbUpdateMaps", "&Update maps at their opening");
    folderRow(edUpdateFolder, "edUpdateFolder", "btUpdateFolder", "btUpdateFTP");
    cbConfirmUpdate = Check(p, l, "cbConfirmUpdate", "&Confirm update");
    cbUploadMaps = Check(p, l, "cbUploadMaps", "Copy map to server at &saving");
    cbUseTheSameFolder = Check(p, l, "cbUseTheSameFolder", "Use the same &folder");
    folderRow(edUploadFolder, "edUploadFolder", "btUploadFolder", "btUploadFTP");
    l->addStretch(1);
}

// Builds a list page with four buttons (Add, Add copy, Edit, Delete), or six with Up and Down when
// upDown is set. The handlers and updateButtons pick the buttons by their index in this order.
TCfgListBox *TCfgForm::buildList(const char *pageName, const char *listName, bool upDown)
{
    QWidget *p = newPage(pageName);
    auto *outer = new QVBoxLayout(p);
    auto *l = new QHBoxLayout;
    outer->addLayout(l, 1);
    auto *list = new TCfgListBox(p);
    list->setObjectName(QLatin1String(listName));
    SetDataTexts(list);
    // Keys pressed in the list reach eventFilter first.
    list->installEventFilter(this);
    l->addWidget(list, 1);
    auto *col = new QVBoxLayout;
    l->addLayout(col);
    std::vector<QPushButton *> buttons;
    const char *names[][2] = {{"Add", "&Add..."},     {"AddCopy", "Add &copy..."}, {"Edit", "&Edit..."},
                              {"Delete", "&Delete"}, {"Up", "&Up"},               {"Down", "Do&wn"}};
    for (int i = 0; i < (upDown ? 6 : 4); ++i) {
        QPushButton *b = Button(p, (QByteArray("bt") + names[i][0]).constData(), names[i][1]);
        // The command property lets ListButton find a button by name, which is how the Insert and
        // Delete keys reach it.
        b->setProperty("command", QString::fromLatin1(names[i][0]));
        col->addWidget(b);
        buttons.push_back(b);
    }
    col->addStretch(1);
    listButtons_.emplace_back(list, buttons);
    connect(buttons[0], &QPushButton::clicked, this, [this, list] { AddRecord(list); });
    connect(buttons[1], &QPushButton::clicked, this, [this, list] { AddCopy(list); });
    connect(buttons[2], &QPushButton::clicked, this, [this, list] {
        CfgListEdit(*list);
        updateButtons(list);
    });
    connect(buttons[3], &QPushButton::clicked, this, [this, list] {
        CfgListDelete(*list);
        updateButtons(list);
    });
    if (upDown) {
        connect(buttons[4], &QPushButton::clicked, this, [this, list] {
            CfgListMoveUp(*list);
            updateButtons(list);
        });
        connect(buttons[5], &QPushButton::clicked, this, [this, list] {
            CfgListMoveDown(*list);
            updateButtons(list);
        });
    }
    // A double click acts as the Edit button.
    connect(list, &QListWidget::itemDoubleClicked, this, [buttons] { buttons[2]->click(); });
    connect(list, &QListWidget::currentRowChanged, this, [this, list] { updateButtons(list); });
    // Only the device-type list gets a picture preview, which follows the list's current row.
    if (list->objectName() == QStringLiteral("edList")) {
        imagePreview = new QLabel(p);
        imagePreview->setObjectName(QStringLiteral("imagePreview"));
        imagePreview->setFixedSize(64, 64);
        imagePreview->setAlignment(Qt::AlignCenter);
        col->addWidget(imagePreview);
        connect(list, &QListWidget::currentRowChanged, this, [this] { showTypePicture(); });
    }
    // Only the list built with upDown gets cbMenuForExtCmds. fill and StoreAll use that box on
    // every run, so the commands list must be built with upDown.
    if (upDown) {
        cbMenuForExtCmds = new QCheckBox(QStringLiteral("Display all external commands in separate menu"), p);
        cbMenuForExtCmds->setObjectName(QStringLiteral("cbMenuForExtCmds"));
        outer->addWidget(cbMenuForExtCmds);
    }
    return list;
}

void TCfgForm::buildPing()
{
    QWidget *p = newPage("Ping");
    auto *l = new QVBoxLayout(p);
    auto *form = new QFormLayout;
    edPingPeriod = Spin(p, "edPingPeriod", kMinPingPeriod, kMaxPingPeriod);
    edPingTimeOut = Spin(p, "edPingTimeOut", kMinPingTimeOutS, kMaxPingTimeOutS);
    // Escape in these spin boxes is caught by eventFilter and cancels the dialog.
    edPingPeriod->installEventFilter(this);
    edPingTimeOut->installEventFilter(this);
    form->addRow(ObjectDialog::Label(p, "lbPingPeriod", "Ping &period (seconds)", edPingPeriod), edPingPeriod);
    form->addRow(ObjectDialog::Label(p, "lbPingTimeOut", "Ping &time-out (seconds)", edPingTimeOut), edPingTimeOut);
    l->addLayout(form);
    auto *method = new QGroupBox(QStringLiteral("Probe method"), p);
    method->setObjectName(QStringLiteral("gbPingMethod"));
    auto *ml = new QVBoxLayout(method);
    cbIcmpDll = radio(method, ml, "cbIcmpDll", "&System echo (unprivileged ICMP socket)");
    cbRawSocket = radio(method, ml, "cbRawSocket", "&Raw-socket");
    l->addWidget(method);
    cbEcomonyPingMode = Check(p, l, "cbEcomonyPingMode", "&Economy mode: probe only devices with notifications while hidden");
    l->addStretch(1);
    // The period is never shorter than the time-out.
    connect(edPingTimeOut, &QSpinBox::valueChanged, this, [this](int timeOut) {
        // Example: raising the time-out to 8 while the period is 5 sets the period to 8 and makes
        // 8 its lowest value.
        if (edPingPeriod->value() < timeOut)
            edPingPeriod->setValue(timeOut);
        edPingPeriod->setMinimum(timeOut);
    });
}

void TCfgForm::buildTraceRoute()
{
    QWidget *p = newPage("TraceRoute");
    auto *l = new QVBoxLayout(p);
    cbUpdateTraceRoute = Check(p, l, "cbUpdateTraceRoute", "&Update the trace route periodically");
    auto *form = new QFormLayout;
    // The update period runs from 1 second to 86400 seconds, one day.
    edTraceRouteUpdatePeriod = Spin(p, "edTraceRouteUpdatePeriod", 1, 86400);
    form->addRow(ObjectDialog::Label(p, "lbTraceRouteUpdatePeriod", "Update &period (seconds)",
                                     edTraceRouteUpdatePeriod),
                 edTraceRouteUpdatePeriod);
    l->addLayout(form);
    cbLogTraceRoute = Check(p, l, "cbLogTraceRoute", "&Log the trace route to file");
    edTraceRouteLogFile = Edit(p, "edTraceRouteLogFile");
    l->addWidget(edTraceRouteLogFile);
    cbResolveTraceRouteHostNames = Check(p, l, "cbResolveTraceRouteHostNames", "&Resolve host names");
    l->addStretch(1);
}

void TCfgForm::buildExport()
{
    QWidget *p = newPage("Export");
    auto *l = new QVBoxLayout(p);
    cbExportToBitmap = Check(p, l, "cbExportToBitmap", "Export the map to a &bitmap after each cycle");
    edBitmapFileName = Edit(p, "edBitmapFileName");
    l->addWidget(edBitmapFileName);
    cbUpdateDesktop = Check(p, l, "cbUpdateDesktop", "Show the bitmap as the &desktop wallpaper");
    cbExportToGif = Check(p, l, "cbExportToGif", "Export the map to a &picture for the web after each cycle");
    edGifFileName = Edit(p, "edGifFileName");
    l->addWidget(edGifFileName);
    cbExportBackground = Check(p, l, "cbExportBackground", "Export the &background too");
    l->addStretch(1);
}

void TCfgForm::buildMail()
{
    auto *l = new QVBoxLayout(newPage("MailServer"));
    // The mail page builds its controls in a widget without a parent; the layout then takes that
    // widget into the page.
    auto *server = new QWidget;
    MailServer = new TMailServerPage(server);
    l->addWidget(server);
    l->addStretch(1);
}

void TCfgForm::buildMouse()
{
    QWidget *p = newPage("Mouse");
    auto *l = new QVBoxLayout(p);
    auto *group = new QGroupBox(QStringLiteral("On double click"), p);
    group->setObjectName(QStringLiteral("rgOnDoubleClick"));
    auto *gl = new QVBoxLayout(group);
    rgOnDoubleClick = new QButtonGroup(this);
    cbExecuteFirstCommand = radio(group, gl, "cbExecuteFirstCommand", "E&xecute the first external command");
    cbConfigureObject = radio(group, gl, "cbConfigureObject", "&Configure the object");
    cbOpen = radio(group, gl, "cbOpen", "&Open the device");
    cbOpenInTotalCmd = radio(group, gl, "cbOpenInTotalCmd", "Open in the &file manager");
    cbOpenInFAR = radio(group, gl, "cbOpenInFAR", "Open in the &console file manager");
    // The radio buttons get ids 0 to 4 in this order, and the id is the value stored as
    // OnDoubleClickAction.
    int action = 0;
    for (QRadioButton *r : {cbExecuteFirstCommand, cbConfigureObject, cbOpen, cbOpenInTotalCmd, cbOpenInFAR})
        rgOnDoubleClick->addButton(r, action++);
    l->addWidget(group);
    l->addStretch(1);
}

void TCfgForm::buildService()
{
    QWidget *p = newPage("Service");
    auto *l = new QVBoxLayout(p);
    auto *note = new QLabel(QStringLiteral("The program can run as a system service that monitors the maps "
                                           "without a desktop session."),
                            p);
    note->setObjectName(QStringLiteral("lbService"));
    note->setWordWrap(true);
    l->addWidget(note);
    btInstallService = Button(p, "btInstallService", "&Install service");
    btUninstallService = Button(p, "btUninstallService", "&Uninstall service");
    btViewServices = Button(p, "btViewServices", "&View services");
    for (QPushButton *b : {btInstallService, btUninstallService, btViewServices})
        l->addWidget(b);
    l->addStretch(1);
    // Done here as "-INSTALL" and "-UNINSTALL" do it, so that the outcome
    // can be shown.
    connect(btInstallService, &QPushButton::clicked, this, [this] {
        // If setting up fails, nothing on the Other page changes.
        if (!Service::SetUpFromWindow(true))
            return;
        // A service starts by itself: the desktop copy no longer needs to.
        OtherPage->cbLaunchOnStartup->setChecked(false);
        OtherPage->cbLaunchAsMinimized->setChecked(true);
        OtherPage->cbShowTrayIcon->setChecked(true);
    });
    connect(btUninstallService, &QPushButton::clicked, this, [] { Service::SetUpFromWindow(false); });
    connect(btViewServices, &QPushButton::clicked, this, [] {
        // Opens a terminal that shows the systemctl status of the service.
        TExecuteThread::Create(QStringLiteral("x-terminal-emulator"),
                               QStringList{QStringLiteral("-e"), QStringLiteral("systemctl"), QStringLiteral("status"),
                                           QString::fromLatin1(Service::kServiceName)});
    });
}

void TCfgForm::buildOther()
{
    OtherPage = new TOtherPage(newPage("Other"));
}

void TCfgForm::buildLanguage()
{
    // The language page gets a function that produces the current language list when it is needed.
    LanguagePage = new TLanguageCfg(newPage("Language"), [] { return GetCurrentLngList(); });
}

// --------------------------------------------------------------------- fill

void TCfgForm::fill()
{
    // filling_ keeps appearanceChanged from taking the setValue and setText calls below for user
    // edits; updateEnabled runs once at the end instead.
    filling_ = true;
    const TConfigValues &v = Config::Values();
    // The lists get copies made with Assign, so editing them leaves the live device types, line
    // types and commands untouched until StoreAll.
    for (const TGroup *g : GroupUnit::Groups()) {
        auto copy = std::make_unique<TGroup>();
        copy->Assign(*g);
        edList->Append(std::move(copy));
    }
    for (const TLineType *t : TLineTypeUnit::LineTypes()) {
        auto copy = std::make_unique<TLineType>();
        copy->Assign(*t);
        edLines->Append(std::move(copy));
    }
    for (const TExternalCommand *c : ExternalCommandUnit::ExternalCommands()) {
        auto copy = std::make_unique<TExternalCommand>();
        copy->Assign(*c);
        edExtCmds->Append(std::move(copy));
    }
    // Each non-empty list gets its first row made current, and every list's buttons are set for
    // its selection.
    for (TCfgListBox *list : {edList, edLines, edExtCmds}) {
        if (list->Count() > 0)
            list->setCurrentRow(0);
        updateButtons(list);
    }
    showTypePicture();

    appearance_ = MapsUnit::CurrentAppearance();
    edIndent->setValue(appearance_.Indent);
    edBackGroundFileName->setText(appearance_.BackGroundFileName);
    cbTileBackgroundImage->setChecked(appearance_.TileBackGroundImage);
    showColors();

    // The time-out is set first, then the period's minimum, then the period. A stored period below
    // the time-out is raised to it: time-out 10 with period 5 shows a period of 10.
    edPingTimeOut->setValue(v.PingTimeOut);
    edPingPeriod->setMinimum(v.PingTimeOut);
    edPingPeriod->setValue(v.PingPeriod);
    // EasyPingMode picks the raw-socket method; otherwise the system echo is checked.
    cbRawSocket->setChecked(v.EasyPingMode);
    cbIcmpDll->setChecked(!v.EasyPingMode);
    cbEcomonyPingMode->setChecked(v.EcomonyPingMode);

    cbUpdateTraceRoute->setChecked(v.UpdateTraceRoute);
    edTraceRouteUpdatePeriod->setValue(v.TraceRouteUpdatePeriod);
    cbLogTraceRoute->setChecked(v.LogTraceRoute);
    edTraceRouteLogFile->setText(v.TraceRouteLogFile);
    cbResolveTraceRouteHostNames->setChecked(v.ResolveTraceRouteHostNames);

    cbExportToBitmap->setChecked(v.ExportToBitmap);
    edBitmapFileName->setText(v.BitmapFileName);
    cbUpdateDesktop->setChecked(v.UpdateDesktop);
    cbExportToGif->setChecked(v.ExportToGif);
    edGifFileName->setText(v.GifFileName);
    cbExportBackground->setChecked(v.ExportBackground);

    const MapsServer::TMapsServerSettings &server = MapsServer::Settings();
    // Update is checked for any server type but None, and upload only for Upload. The same-folder
    // box is checked whenever both folders are equal, both empty included.
    cbUpdateMaps->setChecked(server.Type != MapsServer::TServerType::None);
    cbUploadMaps->setChecked(server.Type == MapsServer::TServerType::Upload);
    edUpdateFolder->setText(server.Update);
    edUploadFolder->setText(server.Upload);
    cbConfirmUpdate->setChecked(server.Confirm);
    cbUseTheSameFolder->setChecked(server.Update == server.Upload);

    MailServer->Load(NotificationUnit::EMailCfg());

    // Stored actions above 4 select the last button.
    rgOnDoubleClick->button(std::min<int>(v.OnDoubleClickAction, 4))->setChecked(true);

    OtherPage->Load(v, v.HotKey);
    cbMenuForExtCmds->setChecked(v.MenuForExtCmds);

    LanguagePage->Fill();
    filling_ = false;
    updateEnabled();
}

void TCfgForm::showColors()
{
    // Refreshes every colour button and the font button's text from appearance_.
    showColor(clBevelColor, appearance_.SelectedBevelColor);
    showColor(cbActiveColor, appearance_.NameFont.colour);
    showColor(cbInactiveColor, appearance_.InactiveColor);
    showColor(cbBackGroundColor, appearance_.BackGroundColor);
    btNameFont->setText(FontDisplayText(appearance_.NameFont));
}

void TCfgForm::showTypePicture()
{
    // Shows the current device type's PingImage. Nothing is shown when no row is current, the file
    // is missing, or the picture doesn't load.
    const auto *g = edList->RecordAs<TGroup>(edList->currentRow());
    const QString file = g ? ExpandProgramPath(g->PingImage) : QString();
    QPixmap picture;
    if (!file.isEmpty() && QFileInfo::exists(file))
        picture.load(file);
    if (picture.isNull())
        imagePreview->clear();
    else
        imagePreview->setPixmap(picture);
}

void TCfgForm::updateButtons(TCfgListBox *list)
{
    // The buttons are passed as Add copy, Down, Up, Edit, Delete; lists without Up and Down pass
    // null for those two.
    for (auto &[box, buttons] : listButtons_)
        if (box == list)
            CfgListUpdateButtons(*list, buttons[1], buttons.size() > 5 ? buttons[5] : nullptr,
                                 buttons.size() > 4 ? buttons[4] : nullptr, buttons[2], buttons[3]);
}

void TCfgForm::updateEnabled()
{
    edTraceRouteUpdatePeriod->setEnabled(cbUpdateTraceRoute->isChecked());
    edTraceRouteLogFile->setEnabled(cbLogTraceRoute->isChecked());
    edBitmapFileName->setEnabled(cbExportToBitmap->isChecked());
    cbUpdateDesktop->setEnabled(cbExportToBitmap->isChecked());
    edGifFileName->setEnabled(cbExportToGif->isChecked());
    cbExportBackground->setEnabled(cbExportToGif->isChecked());
    edUpdateFolder->setEnabled(cbUpdateMaps->isChecked());
    cbConfirmUpdate->setEnabled(cbUpdateMaps->isChecked());
    cbUseTheSameFolder->setEnabled(cbUploadMaps->isChecked());
    // The upload folder can be edited only when uploading to a separate folder.
    edUploadFolder->setEnabled(cbUploadMaps->isChecked() && !cbUseTheSameFolder->isChecked());
}

// ------------------------------------------------------------------ actions

QPushButton *TCfgForm::ListButton(TCfgListBox *list, const QString &name) const
{
    // Returns null when the list or the command name matches no button.
    for (const auto &[box, buttons] : listButtons_)
        if (box == list)
            for (QPushButton *b : buttons)
                if (b->property("command").toString() == name)
                    return b;
    return nullptr;
}

void TCfgForm::AddRecord(TCfgListBox *list)
{
    Trace("OD.TCF.AddRecord");
    std::unique_ptr<TCfgObject> record;
    // New device types and line types draw an ID from their counters at once, and the destructor
    // rolls those counters back on cancel. Commands have no ID and get a default comment instead.
    if (list == edList) {
        auto g = std::make_unique<TGroup>();
        g->ID = GroupUnit::Groups().NewGroupID();
        record = std::move(g);
    } else if (list == edLines) {
        auto t = std::make_unique<TLineType>();
        t->ID = TLineTypeUnit::NewLineTypeID();
        record = std::move(t);
    } else {
        auto c = std::make_unique<TExternalCommand>();
        c->Comment = Msg(QStringLiteral("NewCommand"));
        record = std::move(c);
    }
    AddToList(std::move(record), *list);
    updateButtons(list);
}

void TCfgForm::AddCopy(TCfgListBox *list)
{
    Trace("OD.TCF.AddCopy");
    TCfgObject *selected = list->Selected();
    // Nothing happens without a selected record. A copy gets an incremented name and, for device
    // types and line types, a fresh ID.
    if (!selected)
        return;
    std::unique_ptr<TCfgObject> record;
    if (auto *g = dynamic_cast<TGroup *>(selected)) {
        auto copy = std::make_unique<TGroup>();
        copy->Assign(*g);
        copy->Name = IncrementName(g->Name);
        copy->ID = GroupUnit::Groups().NewGroupID();
        // Rules belong to the type they were made for.
        copy->Rules.clear();
        record = std::move(copy);
    } else if (auto *t = dynamic_cast<TLineType *>(selected)) {
        auto copy = std::make_unique<TLineType>();
        copy->Assign(*t);
        copy->Name = IncrementName(t->Name);
        copy->ID = TLineTypeUnit::NewLineTypeID();
        record = std::move(copy);
    } else if (auto *c = dynamic_cast<TExternalCommand *>(selected)) {
        auto copy = std::make_unique<TExternalCommand>();
        copy->Assign(*c);
        copy->Comment = IncrementName(c->Comment);
        record = std::move(copy);
    }
    AddToList(std::move(record), *list);
    updateButtons(list);
}

void TCfgForm::pickColor(QPushButton *b, TColor &color)
{
    // The colour dialog works on a copy, so cancelling it changes nothing.
    TColor c = color;
    if (!UiHost().PickColor(c))
        return;
    color = c;
    showColor(b, color);
    appearanceChanged();
}

void TCfgForm::appearanceChanged()
{
    // Calls made during fill are ignored.
    if (filling_)
        return;
    appearanceTouched_ = true;
    const TMap *map = MapsUnit::CurrentMap();
    // Nothing more is asked when there is no map or the map is already in edit mode. StoreAll
    // keeps appearance only for a map in edit mode, so the user is offered a switch to it.
    if (!map || map->EditMode)
        return;
    // The View/Edit command asks about the lock and the maps server.
    if (AskYesNo(Msg(QStringLiteral("EditModeRequired"))))
        ActionsUnit::RunAction(QStringLiteral("actViewEditMode"));
}

// --------------------------------------------------------------- open, keys

void TCfgForm::showEvent(QShowEvent *event)
{
    Trace("OD.TCF.FormShow");
    QDialog::showEvent(event);
    // The last page used is restored only on the first show.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    SelectPage(Config::Values().LastCfgPage);
}

void TCfgForm::SelectPage(int index)
{
    // A stored page out of range is clamped to the first or last page.
    index = std::clamp(index, 0, PageCount - 1);
    edMenu->setCurrentItem(edMenu->topLevelItem(index));
}

int TCfgForm::CurrentPage() const
{
    // A current index of -1, meaning no page is current, is read as page 0.
    return std::max(0, Notebook->currentIndex());
}

bool TCfgForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // In the ping spin boxes, Escape rejects the dialog outright and other keys go on as usual.
    if (watched == edPingPeriod || watched == edPingTimeOut) {
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
        return false;
    }
    if (auto *list = qobject_cast<TCfgListBox *>(watched)) {
        // Insert clicks Add and Delete clicks Delete when it is enabled; both keys are consumed,
        // so the list never handles them itself.
        if (key == Qt::Key_Insert) {
            ListButton(list, QStringLiteral("Add"))->click();
            return true;
        }
        if (key == Qt::Key_Delete) {
            QPushButton *del = ListButton(list, QStringLiteral("Delete"));
            if (del->isEnabled())
                del->click();
            return true;
        }
        // Deferred, so the list handles the key and moves its current row before the buttons
        // follow it.
        QTimer::singleShot(0, this, [this, list] { updateButtons(list); });
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------- OK

void TCfgForm::StoreAll()
{
    // Empties each list into its live collection, writes every page to the configuration, the
    // current map, the mail settings and the maps server, then saves.
    Trace("OD.TCF.btOKClick");
    TConfigValues &v = Config::Values();
    v.LastCfgPage = quint8(CurrentPage());

    MapsUnit::ReplaceDeviceTypes(takeAs<TGroup>(edList));

    v.MenuForExtCmds = cbMenuForExtCmds->isChecked();
    TExternalCommands &commands = ExternalCommandUnit::ExternalCommands();
    // The collections are cleared and refilled in list order, so Up and Down decide the order of
    // the commands.
    commands.Clear();
    for (auto &c : takeAs<TExternalCommand>(edExtCmds))
        commands.Add(std::move(c));
    TLineTypes &lineTypes = TLineTypeUnit::LineTypes();
    lineTypes.Clear();
    for (auto &t : takeAs<TLineType>(edLines))
        lineTypes.Add(std::move(t));

    v.PingPeriod = edPingPeriod->value();
    v.PingTimeOut = edPingTimeOut->value();
    v.EasyPingMode = cbRawSocket->isChecked();
    v.EcomonyPingMode = cbEcomonyPingMode->isChecked();

    TMap *map = MapsUnit::CurrentMap();
    // Appearance is written only into a map in edit mode, and only a real difference relays out
    // the captions and signals the map's change.
    if (map && map->EditMode) {
        appearance_.Indent = edIndent->value();
        appearance_.BackGroundFileName = edBackGroundFileName->text();
        appearance_.TileBackGroundImage = cbTileBackgroundImage->isChecked();
        if (!(map->Appearance == appearance_)) {
            map->Appearance = appearance_;
            for (TDevice *d : map->Devices)
                d->UpdateCaptionRect();
            map->OnChanged();
        }
    }

    // With no radio button checked, the old action is kept.
    if (rgOnDoubleClick->checkedId() >= 0)
        v.OnDoubleClickAction = quint8(rgOnDoubleClick->checkedId());
    OtherPage->Store(v);
    v.HotKey = OtherPage->HotKey();

    v.ExportToBitmap = cbExportToBitmap->isChecked();
    v.BitmapFileName = edBitmapFileName->text();
    v.UpdateDesktop = cbUpdateDesktop->isChecked();
    v.ExportToGif = cbExportToGif->isChecked();
    v.GifFileName = edGifFileName->text();
    v.ExportBackground = cbExportBackground->isChecked();

    v.UpdateTraceRoute = cbUpdateTraceRoute->isChecked();
    v.TraceRouteUpdatePeriod = edTraceRouteUpdatePeriod->value();
    v.LogTraceRoute = cbLogTraceRoute->isChecked();
    v.TraceRouteLogFile = edTraceRouteLogFile->text();
    v.ResolveTraceRouteHostNames = cbResolveTraceRouteHostNames->isChecked();

    // The mail record lives in the notification file, written only when it
    // changed.
    MailServer->Store();

    MapsServer::TServerChoice choice;
    choice.Update = cbUpdateMaps->isChecked();
    choice.Upload = cbUploadMaps->isChecked();
    choice.UpdateFolder = edUpdateFolder->text();
    choice.Confirm = cbConfirmUpdate->isChecked();
    choice.SameFolder = cbUseTheSameFolder->isChecked();
    choice.UploadFolder = edUploadFolder->text();
    MapsServer::ApplyChoice(choice);

    // Rules name device types: the new list takes them over.
    MapHooks::LinkNotifications();
    Config::SaveConfig();
    // A failed autostart update is only reported as an error; the options are already saved.
    if (!SetAutoStart(v.LaunchOnStartup))
        AddError(Fmt(Msg(QStringLiteral("AutoStartNotUpdated")), AutoStartFileName()));
}

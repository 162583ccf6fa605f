/*
 * Edits a device type. The constructor lays out the name, a polling choice of three radio buttons
 * with a plug-in field, four option boxes, two picture file fields with previews, and a default
 * external command list. Each radio button and check box gets a painted tool button beside it that
 * mirrors and sets it. Load fills the widgets from a group and remembers its plug-in. PickPlugin
 * and SetPlugin change that plug-in, and Store writes it back only if it was changed here.
 * Configure runs the form through ObjectDialog::Edit.
 */
#include "GroupCfgUnit.h"
#include "DebugUnit.h"

#include "ControlsUnit.h"
#include "ExternalCommandUnit.h"
#include "GroupUnit.h"
#include "LanguageUnit.h"
#include "FormTextsUnit.h"
#include "ObjectDialogUnit.h"
#include "PluginsFormUnit.h"
#include "SettingsDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The values 0 to 6 index both the cases of choicePicture and the names table in speedButton, so
// all three must keep the same order.
enum TPicture { pAlwaysOn, pBind, pPlugin, pRight, pMap, pScan, pHints };

// The small pictures of the speed buttons beside each choice.
QIcon choicePicture(int kind)
{
    // Drawn on a transparent 22x22 pixmap, the icon size speedButton sets.
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x40, 0x58);
    // Every shape is outlined with this 1.4 wide pen unless a case replaces it.
    p.setPen(QPen(ink, 1.4));
    switch (kind) {
    case pAlwaysOn:
        p.setBrush(QColor(0x2E, 0xB8, 0x4C));
        p.drawEllipse(QRectF(4, 4, 14, 14));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(11, 6.5), QPointF(11, 11));
        break;
    case pBind:
        p.setBrush(QColor(0x9C, 0xC4, 0xF0));
        p.drawRect(QRectF(2.5, 3.5, 7, 6));
        p.drawRect(QRectF(12.5, 12.5, 7, 6));
        p.drawLine(QPointF(6, 9.5), QPointF(6, 15.5));
        p.drawLine(QPointF(6, 15.5), QPointF(12.5, 15.5));
        break;
    case pPlugin:
        p.setBrush(QColor(0xF0, 0xC0, 0x50));
        p.drawRoundedRect(QRectF(5.5, 8.5, 11, 9), 2, 2);
        p.drawLine(QPointF(8.5, 3), QPointF(8.5, 8.5));
        p.drawLine(QPointF(13.5, 3), QPointF(13.5, 8.5));
        p.drawLine(QPointF(11, 17.5), QPointF(11, 21));
        break;
    case pRight:
        p.setBrush(QColor(0x9C, 0xC4, 0xF0));
        p.drawRect(QRectF(2.5, 6.5, 8, 8));
        p.drawLine(QPointF(13, 8.5), QPointF(20, 8.5));
        p.drawLine(QPointF(13, 12.5), QPointF(18, 12.5));
        break;
    case pMap:
        p.setBrush(QColor(0xE8, 0xF0, 0xD0));
        p.drawRect(QRectF(2.5, 2.5, 13, 15));
        p.drawLine(QPointF(9, 12), QPointF(19.5, 12));
        p.drawLine(QPointF(16, 8.5), QPointF(19.5, 12));
        p.drawLine(QPointF(16, 15.5), QPointF(19.5, 12));
        break;
    case pScan:
        p.setBrush(QColor(0xDD, 0xEE, 0xFF));
        p.drawEllipse(QRectF(3, 3, 11, 11));
        // A thicker, round-capped pen draws the line leaving the circle.
        p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 13), QPointF(19, 19));
        break;
    // Also catches any value past pHints, so an unknown kind still gets a picture.
    default: {
        p.setBrush(QColor(0xFF, 0xFF, 0xE1));
        QPainterPath balloon;
        balloon.addRoundedRect(QRectF(2.5, 2.5, 17, 11), 3, 3);
        QPainterPath tail;
        tail.moveTo(6, 13);
        tail.lineTo(5, 19);
        tail.lineTo(11, 13);
        tail.closeSubpath();
        // The rectangle and tail are united so they are outlined as one shape, with no line where
        // they join.
        p.drawPath(balloon.united(tail));
        break;
    }
    }
    return QIcon(pm);
}

} // namespace

QToolButton *TCfgGroupForm::speedButton(int picture, QAbstractButton *choice)
{
    // Indexed by picture, so picture must lie in 0 to 6.
    static const char *const names[] = {"sbAlwaysON", "sbBind", "sbPlugin", "sbShowNameOnToTheRight",
                                        "sbOpenAnotherMapByDblClick", "sbParticipatesInScanning", "sbShowHints"};
    // Parented to the choice's parent, so the button lives in the same group box.
    auto *b = new QToolButton(choice->parentWidget());
    b->setObjectName(QLatin1String(names[picture]));
    b->setIcon(choicePicture(picture));
    b->setIconSize(QSize(22, 22));
    b->setCheckable(true);
    b->setAutoRaise(true);
    // Keyboard focus stays with the choice itself.
    b->setFocusPolicy(Qt::NoFocus);
    // Shows the same choice pressed and sets it when clicked.
    connect(choice, &QAbstractButton::toggled, b, &QToolButton::setChecked);
    // A radio button can only be selected this way, never cleared; a check box takes the tool
    // button's new state.
    connect(b, &QToolButton::clicked, choice, [b, choice] {
        if (qobject_cast<QRadioButton *>(choice))
            choice->setChecked(true);
        else
            choice->setChecked(b->isChecked());
        // Resyncs when the choice did not change. Example: clicking the pressed button of the
        // checked radio unpresses it, but setChecked(true) changes nothing and emits no toggled,
        // so this line presses it again.
        b->setChecked(choice->isChecked());
    });
    return b;
}

TCfgGroupForm::TCfgGroupForm(QWidget *parent) : QDialog(parent)
{
    Trace("GCU.TCGF.FormCreate");
    setObjectName(QStringLiteral("CfgGroupForm"));
    setWindowTitle(QStringLiteral("Device Type"));

    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));

    auto *gbPollMode = new QGroupBox(QStringLiteral("Polling"), this);
    gbPollMode->setObjectName(QStringLiteral("gbPollMode"));
    cbAlwaysON = new QRadioButton(QStringLiteral("Always &on (never polled)"), gbPollMode);
    cbAlwaysON->setObjectName(QStringLiteral("cbAlwaysON"));
    cbBind = new QRadioButton(QStringLiteral("State from &bound devices"), gbPollMode);
    cbBind->setObjectName(QStringLiteral("cbBind"));
    cbPlugin = new QRadioButton(QStringLiteral("&Polled by:"), gbPollMode);
    cbPlugin->setObjectName(QStringLiteral("cbPlugin"));
    edPlugin = new TMyComboEdit(gbPollMode);
    edPlugin->setObjectName(QStringLiteral("edPlugin"));
    edPlugin->setReadOnly(true);
    edPlugin->SetButtonKind(bkDialog);
    // Checking one mode clears the others. Their toggled signals also release their tool buttons.
    auto *modes = new QButtonGroup(this);
    modes->addButton(cbAlwaysON);
    modes->addButton(cbBind);
    modes->addButton(cbPlugin);
    auto *poll = new QGridLayout(gbPollMode);
    // Column 2 takes the spare width: the plug-in field sits there, and the first two radios span
    // columns 1 and 2.
    poll->setColumnStretch(2, 1);
    poll->addWidget(speedButton(pAlwaysOn, cbAlwaysON), 0, 0);
    poll->addWidget(cbAlwaysON, 0, 1, 1, 2);
    poll->addWidget(speedButton(pBind, cbBind), 1, 0);
    poll->addWidget(cbBind, 1, 1, 1, 2);
    poll->addWidget(speedButton(pPlugin, cbPlugin), 2, 0);
    poll->addWidget(cbPlugin, 2, 1);
    poll->addWidget(edPlugin, 2, 2);

    auto *gbOptions = new QGroupBox(QStringLiteral("Options"), this);
    gbOptions->setObjectName(QStringLiteral("gbOptions"));
    cbShowNameOnToTheRight = new QCheckBox(QStringLiteral("Show name on the &right"), gbOptions);
    cbShowNameOnToTheRight->setObjectName(QStringLiteral("cbShowNameOnToTheRight"));
    cbOpenAnotherMapByDblClick = new QCheckBox(QStringLiteral("Open another &map by double click"), gbOptions);
    cbOpenAnotherMapByDblClick->setObjectName(QStringLiteral("cbOpenAnotherMapByDblClick"));
    cbParticipatesInScanning = new QCheckBox(QStringLiteral("Participates in &scanning"), gbOptions);
    cbParticipatesInScanning->setObjectName(QStringLiteral("cbParticipatesInScanning"));
    cbShowHints = new QCheckBox(QStringLiteral("Show &hints"), gbOptions);
    cbShowHints->setObjectName(QStringLiteral("cbShowHints"));
    auto *options = new QGridLayout(gbOptions);
    options->setColumnStretch(1, 1);
    int row = 0;
    // Pairs each option box with its picture, in display order.
    for (auto [picture, box] : {std::pair<int, QCheckBox *>{pRight, cbShowNameOnToTheRight},
                                {pMap, cbOpenAnotherMapByDblClick},
                                {pScan, cbParticipatesInScanning},
                                {pHints, cbShowHints}}) {
        options->addWidget(speedButton(picture, box), row, 0);
        options->addWidget(box, row, 1);
        ++row;
    }

    auto *gbPictures = new QGroupBox(QStringLiteral("Pictures"), this);
    gbPictures->setObjectName(QStringLiteral("gbPictures"));
    edMainImageFileName = new TFileEdit(gbPictures);
    edMainImageFileName->setObjectName(QStringLiteral("edMainImageFileName"));
    edMainImageFileName->InitialDir = QStringLiteral("Images\\Off");
    edMainImageFileName->Filter = ObjectDialog::PictureFilter();
    edPingImageFileName = new TFileEdit(gbPictures);
    edPingImageFileName->setObjectName(QStringLiteral("edPingImageFileName"));
    edPingImageFileName->InitialDir = QStringLiteral("Images\\On");
    edPingImageFileName->Filter = ObjectDialog::PictureFilter();
    imageMain = new TMyImage(gbPictures);
    imageMain->setObjectName(QStringLiteral("imageMain"));
    imagePing = new TMyImage(gbPictures);
    imagePing->setObjectName(QStringLiteral("imagePing"));
    for (TMyImage *image : {imageMain, imagePing}) {
        image->setMinimumSize(72, 72);
        image->setAutoFillBackground(true);
        image->setBackgroundRole(QPalette::Base);
    }
    auto *pictures = new QGridLayout(gbPictures);
    pictures->setColumnStretch(1, 1);
    pictures->addWidget(ObjectDialog::Label(gbPictures, "lbMainImage", "&Down:", edMainImageFileName), 0, 0);
    pictures->addWidget(edMainImageFileName, 0, 1);
    pictures->addWidget(imageMain, 0, 2);
    pictures->addWidget(ObjectDialog::Label(gbPictures, "lbPingImage", "&Alive:", edPingImageFileName), 1, 0);
    pictures->addWidget(edPingImageFileName, 1, 1);
    pictures->addWidget(imagePing, 1, 2);

    edExtCmds = new QComboBox(this);
    edExtCmds->setObjectName(QStringLiteral("edExtCmds"));
    // Entry 0 means no particular command; Store saves it as an empty ExtCmd.
    edExtCmds->addItem(QStringLiteral("First from external commands list"));
    // The user's commands follow.
    SetDataItems(edExtCmds, 1);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(ObjectDialog::Label(this, "lbName", "&Name:", edName));
    nameRow->addWidget(edName, 1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(gbPollMode, 1);
    middle->addWidget(gbOptions, 1);
    auto *extRow = new QHBoxLayout;
    extRow->addWidget(ObjectDialog::Label(this, "lbExtCmds", "Default e&xternal command:", edExtCmds));
    extRow->addWidget(edExtCmds, 1);
    auto *all = new QVBoxLayout(this);
    all->addLayout(nameRow);
    all->addLayout(middle);
    all->addWidget(gbPictures);
    all->addLayout(extRow);
    all->addStretch(1);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("ConfigureType"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;

    // The field is read-only, so its button, via PickPlugin, is the only way to change the
    // plug-in.
    connect(edPlugin, &TMyComboEdit::OnButtonClick, this, &TCfgGroupForm::PickPlugin);
    // Typing or browsing a file name reloads both previews.
    connect(edMainImageFileName, &QLineEdit::textChanged, this, &TCfgGroupForm::showPictures);
    connect(edPingImageFileName, &QLineEdit::textChanged, this, &TCfgGroupForm::showPictures);
    // Clicking a preview browses for that picture's file.
    connect(imageMain, &TMyImage::Clicked, edMainImageFileName, &TFileEdit::BrowseFile);
    connect(imagePing, &TMyImage::Clicked, edPingImageFileName, &TFileEdit::BrowseFile);
    ObjectDialog::Translate(this);
}

void TCfgGroupForm::showPlugin(const QString &name)
{
    // An empty name means the built-in probe and shows its title.
    edPlugin->setText(name.isEmpty() ? InternalProbeTitle() : name);
}

void TCfgGroupForm::showPictures()
{
    imageMain->Caption = Msg(QStringLiteral("MainImage"));
    imagePing->Caption = Msg(QStringLiteral("PingImage"));
    imageMain->LoadFromFile(edMainImageFileName->FileName());
    imagePing->LoadFromFile(edPingImageFileName->FileName());
}

void TCfgGroupForm::Load(const TGroup &group)
{
    // Appends the type's name to the title already set in the constructor.
    setWindowTitle(windowTitle() + QLatin1Char(' ') + group.Name);
    edName->setText(group.Name);
    // PollMode 0 is always on and 1 is bound; any other value, e.g. 2 or 7, selects a plug-in.
    // Store writes 2 for it, so 7 becomes 2 after OK.
    cbAlwaysON->setChecked(group.PollMode == 0);
    cbBind->setChecked(group.PollMode == 1);
    cbPlugin->setChecked(group.PollMode != 0 && group.PollMode != 1);
    // Kept so that PickPlugin starts from the current plug-in. Clearing pluginChosen_ makes Store
    // leave the group's plug-in alone unless one is picked here.
    plugin_ = group.Plugin;
    pluginChosen_ = false;
    // A stored plug-in that is not installed here is shown by its file name.
    showPlugin(group.Plugin ? group.Plugin->PluginName() : group.PluginFile);
    cbShowNameOnToTheRight->setChecked(group.Right);
    cbOpenAnotherMapByDblClick->setChecked(group.MapFile);
    cbParticipatesInScanning->setChecked(group.Scan);
    cbShowHints->setChecked(group.ShowHints);
    edMainImageFileName->SetFileName(group.MainImage);
    edPingImageFileName->SetFileName(group.PingImage);
    showPictures();
    // Drops the commands of an earlier Load but keeps the fixed first entry.
    while (edExtCmds->count() > 1)
        edExtCmds->removeItem(1);
    int selected = 0;
    for (const TExternalCommand *c : ExternalCommandUnit::ExternalCommands()) {
        edExtCmds->addItem(c->Comment);
        // Matches by name, and the first match wins. An empty ExtCmd or a name no longer listed
        // leaves entry 0 selected.
        if (selected == 0 && !group.ExtCmd.isEmpty() && c->Comment == group.ExtCmd)
            selected = edExtCmds->count() - 1;
    }
    edExtCmds->setCurrentIndex(selected);
}

void TCfgGroupForm::SetPlugin(IPluginInfo *plugin)
{
    plugin_ = plugin;
    // Set even for nullptr, so Store then writes nullptr and the type goes back to the built-in
    // probe.
    pluginChosen_ = true;
    showPlugin(plugin ? plugin->PluginName() : QString());
    // Choosing a probe also selects the plug-in polling mode.
    cbPlugin->setChecked(true);
}

void TCfgGroupForm::PickPlugin()
{
    // ChoosePlugin works on a copy. Only when it returns true does the form take the result, so
    // cancelling leaves plugin_ and pluginChosen_ as they were.
    IPluginInfo *plugin = plugin_;
    if (::ChoosePlugin(plugin, this))
        SetPlugin(plugin);
}

void TCfgGroupForm::Store(TGroup &group) const
{
    Trace("GCU.TCGF.Store");
    group.Name = edName->text();
    group.PollMode = cbAlwaysON->isChecked() ? 0 : cbBind->isChecked() ? 1 : 2;
    // The plug-in is written only if it was changed here, whatever polling mode is chosen. In
    // modes 0 and 1 the group keeps its plug-in.
    if (pluginChosen_)
        group.SetPlugin(plugin_);
    group.Right = cbShowNameOnToTheRight->isChecked();
    group.MapFile = cbOpenAnotherMapByDblClick->isChecked();
    group.Scan = cbParticipatesInScanning->isChecked();
    group.ShowHints = cbShowHints->isChecked();
    group.SetMainImageFileName(edMainImageFileName->FileName());
    group.SetPingImageFileName(edPingImageFileName->FileName());
    // Index 0, or -1 when nothing is selected, stores an empty string; otherwise the chosen
    // command's name is stored.
    group.ExtCmd = edExtCmds->currentIndex() <= 0 ? QString() : edExtCmds->currentText();
}

namespace GroupCfgUnit {

bool Configure(TGroup &group)
{
    return ObjectDialog::Edit<TCfgGroupForm>(group);
}

} // namespace GroupCfgUnit

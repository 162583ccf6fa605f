/*
 * Checks the property dialogs for lines, labels, device types, plug-ins, address lists and line
 * types, and that each dialog's texts are translated by its controls' names. SetUp fixes the
 * clock, clears the line defaults and config values, and fills the line types and external
 * commands with the standard sets, which the type and command lists are checked against. Most
 * tests arm OnNextModal, act on the form and then read what Configure stored; others build a form,
 * call Load, change its controls and call Store without showing it. Values that dialogs ask for
 * through pickers or inputs come from the scripted host's Texts and Answers, in order.
 */
#include "DialogTestUtil.h"

#include "AddressesFormUnit.h"
#include "AddressesUnit.h"
#include "ClockUnit.h"
#include "DeviceCfgUnit.h"
#include "ExternalCommandCfgUnit.h"
#include "FormTextsCheck.h"
#include "LanguageUnit.h"
#include "LockFormUnit.h"
#include "ProductUnit.h"
#include "Config.h"
#include "ControlsUnit.h"
#include "ExternalCommandUnit.h"
#include "GrLabelCfgUnit.h"
#include "GrLabelUnit.h"
#include "GroupCfgUnit.h"
#include "PluginsFormUnit.h"
#include "HintEditorUnit.h"
#include "LineCfgUnit.h"
#include "LineTypeUnit.h"
#include "LineUnit.h"
#include "UndoRedoUnit.h"
#include "../../map/GifWriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace dialogtest;

namespace {

class ObjectDialogsTest : public TDialogTest {
protected:
    void SetUp() override
    {
        TDialogTest::SetUp();
        // The fixed time is what a line without a cabining date shows as today, 2024-05-06 below.
        clock.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        SetClock(&clock);
        LineUnit::NewLineDefaults() = TLineDefaults();
        Config::Values() = TConfigValues();
        // Cleared before the standard sets are made, so the combo counts below count nothing else.
        TLineTypeUnit::LineTypes().Clear();
        TLineTypeUnit::CreateStdLineTypes();
        ExternalCommandUnit::ExternalCommands().Clear();
        ExternalCommandUnit::CreateStdExtCmds();
    }
    void TearDown() override
    {
        TLineTypeUnit::LineTypes().Clear();
        ExternalCommandUnit::ExternalCommands().Clear();
        // Cleared before the base teardown, which ends what the base SetUp started.
        SetClock(nullptr);
        TDialogTest::TearDown();
    }

    TPolyLine &newLine()
    {
        map->Lines.push_back(std::make_unique<TPolyLine>());
        TPolyLine &line = *map->Lines.back();
        // Two nodes give the line a shape; its other fields stay at their defaults, thickness 1
        // among them.
        line.AddNode(0, 0);
        line.AddNode(50, 10);
        return line;
    }

    TFixedClock clock;
};

} // namespace

TEST_F(ObjectDialogsTest, TheLineDialogStoresTheLineAndWhatTheNextLineTakes)
{
    TPolyLine &line = newLine();
    line.TypeID = 102;
    line.CabiningDate = QStringLiteral("2019-03-04");
    line.Hint = QStringLiteral("to <b>room 5</b>");
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TCfgLineForm &>(d);
        // Entry 0 is "Undefined", so the other seven entries are line types.
        EXPECT_EQ(form.edType->count(), 8);
        EXPECT_EQ(form.edType->itemText(0), QStringLiteral("Undefined"));
        // The item data of each entry is a type ID; ID 102 selects "Coaxial cable".
        EXPECT_EQ(form.edType->currentText(), QStringLiteral("Coaxial cable"));
        EXPECT_TRUE(form.cbCabiningDate->isChecked());
        EXPECT_EQ(form.edCabiningDate->date(), QDate(2019, 3, 4));
        // The hint comes back without its closing tag, and that form of it is what gets stored.
        EXPECT_EQ(form.HintEditor->TagText(), QStringLiteral("to <b>room 5"));
        // The style buttons are numbered as the style values: button 3 stores style 3.
        form.btStyle[3]->click();
        form.clColor->SetSelected(clRed);
        form.edThickness->setValue(4);
        form.edLength->setValue(120);
        // A type is picked by its ID in the item data, not by its row.
        form.edType->setCurrentIndex(form.edType->findData(105));
        form.btOK->click();
    });
    ASSERT_TRUE(line.Configure());
    EXPECT_EQ(line.Style, 3);
    EXPECT_EQ(line.Color, clRed);
    EXPECT_EQ(line.Thickness, 4);
    EXPECT_EQ(line.Length, 120);
    EXPECT_EQ(line.TypeID, 105);
    EXPECT_EQ(line.CabiningDate, QStringLiteral("2019-03-04"));
    EXPECT_EQ(line.Hint, QStringLiteral("to <b>room 5"));
    // The dialog also sets what the next new line takes and writes colour and type into the config
    // values.
    const TLineDefaults &next = LineUnit::NewLineDefaults();
    EXPECT_EQ(next.Color, clRed);
    EXPECT_EQ(next.Style, 3);
    EXPECT_EQ(next.Thickness, 4);
    EXPECT_EQ(next.TypeID, 105);
    EXPECT_EQ(Config::Values().LineColor, clRed);
    EXPECT_EQ(Config::Values().LineTypeID, 105);
    ASSERT_TRUE(map->UndoList);
    // A single OK leaves one undo step.
    EXPECT_EQ(map->UndoList->Count(), 1);

    // Without a date the box is unchecked on today's date; "Undefined" is 0.
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TCfgLineForm &>(d);
        form.cbCabiningDate->setChecked(false);
        // Row 0 is "Undefined", stored as type ID 0.
        form.edType->setCurrentIndex(0);
        form.btOK->click();
    });
    ASSERT_TRUE(line.Configure());
    EXPECT_EQ(line.CabiningDate, QString());
    EXPECT_EQ(line.TypeID, 0);
    TCfgLineForm form;
    // A fresh form loaded from the line shows what it has now stored.
    form.Load(line, true);
    EXPECT_FALSE(form.cbCabiningDate->isChecked());
    EXPECT_FALSE(form.edCabiningDate->isEnabled());
    // With no date stored the date edit shows the fixed clock's day, disabled.
    EXPECT_EQ(form.edCabiningDate->date(), QDate(2024, 5, 6));
}

TEST_F(ObjectDialogsTest, TheLineDialogOfAMapNotInEditModeIsOnlyShown)
{
    TPolyLine &line = newLine();
    // A map out of edit mode opens the dialog for viewing only.
    map->EditMode = false;
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TCfgLineForm &>(d);
        EXPECT_FALSE(form.btOK->isEnabled());
        EXPECT_FALSE(form.edThickness->isEnabled());
        EXPECT_FALSE(form.btStyle[0]->isEnabled());
        EXPECT_TRUE(form.HintEditor->Editor->isReadOnly());
        EXPECT_FALSE(form.HintEditor->ToolBar->isVisibleTo(&form));
        EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral("(View only)")));
        form.edThickness->setValue(9);
        // accept() is called directly because OK is disabled; even so Configure returns false.
        form.accept();
    });
    EXPECT_FALSE(line.Configure());
    EXPECT_EQ(line.Thickness, 1);
    // No undo list is made, as nothing changed.
    EXPECT_FALSE(map->UndoList);
}

TEST_F(ObjectDialogsTest, TheLabelDialogKeepsEveryLabelVisible)
{
    struct Row {
        const char *text;
        bool autoSize, brush, frame;
        bool storedAutoSize, storedFrame;
    };
    // Rows: the first text is trimmed; an empty text with a brush loses auto-size; an empty text
    // with neither brush nor frame gets a frame; a text with no brush or frame is kept as set.
    for (const Row &r : {Row{"Hall\r\n", true, true, false, true, false},
                         Row{"", true, true, false, false, false},
                         Row{"", true, false, false, false, true},
                         Row{"x", false, false, false, false, false}}) {
        map->GrLabels.push_back(std::make_unique<TGrLabel>());
        TGrLabel &label = *map->GrLabels.back();
        TGrLabelCfgForm form;
        form.Load(label, true);
        form.edText->setPlainText(QString::fromLatin1(r.text));
        form.cbAutoSize->setChecked(r.autoSize);
        form.cbBrush->setChecked(r.brush);
        form.cbFrame->setChecked(r.frame);
        // The brush colour and shadow controls follow the brush box, the thickness control follows
        // the frame box.
        EXPECT_EQ(form.clBrush->isEnabled(), r.brush);
        EXPECT_EQ(form.edShadow->isEnabled(), r.brush);
        EXPECT_EQ(form.edThickness->isEnabled(), r.frame);
        form.Store(label);
        EXPECT_EQ(label.Text, QString::fromLatin1(r.text).trimmed());
        EXPECT_EQ(label.AutoSize, r.storedAutoSize) << r.text;
        EXPECT_EQ(label.Frame, r.storedFrame) << r.text;
    }
}

TEST_F(ObjectDialogsTest, TheLabelDialogStoresAlignmentFontAndColours)
{
    map->GrLabels.push_back(std::make_unique<TGrLabel>());
    TGrLabel &label = *map->GrLabels.back();
    // The font button takes the first host text as a font and the brush button the second as a
    // colour, in the order they are clicked.
    host.Texts = {QStringLiteral("DejaVu Sans,12,BI,0,clNavy,1"), QStringLiteral("clYellow")};
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TGrLabelCfgForm &>(d);
        form.edText->setPlainText(QStringLiteral("Server room"));
        form.cbHAlign->setCurrentIndex(2);
        form.cbVAlign->setCurrentIndex(1);
        form.btFont->FontBtn()->click();
        form.clBrush->Button()->click();
        form.edShadow->setValue(3);
        form.edThickness->setValue(2);
        form.btOK->click();
    });
    ASSERT_TRUE(label.Configure());
    EXPECT_EQ(label.Text, QStringLiteral("Server room"));
    EXPECT_EQ(label.HAlign, 2);
    EXPECT_EQ(label.VAlign, 1);
    // The font goes back to the same text it was given.
    EXPECT_EQ(FontToStr(label.Font), QStringLiteral("DejaVu Sans,12,BI,0,clNavy,1"));
    EXPECT_EQ(label.BrushColor, clYellow);
    EXPECT_EQ(label.Shadow, 3);
    EXPECT_EQ(label.Thickness, 2);
    EXPECT_EQ(map->UndoList->Count(), 1);
}

TEST_F(ObjectDialogsTest, TheTypeDialogStoresTheType)
{
    TFakePlugin connect(QStringLiteral("Connect"));
    TFakePlugin folder(QStringLiteral("FolderExist"));
    // The dialogs see only these two plug-ins.
    SettingsDialogs::Plugins.Install([&] { return QList<IPluginInfo *>{&connect, &folder}; });

    TGroup &group = *GroupUnit::Groups().Find(kBuilding);
    // Shown as stored though no listed plug-in has that file.
    group.PluginFile = QStringLiteral("Gone\\Gone.so"); // a plug-in not installed here
    group.ExtCmd = QStringLiteral("Telnet");
    OnNextModal([&](QDialog &d) {
        auto &form = static_cast<TCfgGroupForm &>(d);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Device Type Town"));
        EXPECT_TRUE(form.cbPlugin->isChecked());
        EXPECT_TRUE(form.cbOpenAnotherMapByDblClick->isChecked());
        EXPECT_EQ(form.edPlugin->text(), QStringLiteral("Gone\\Gone.so"));
        // Entry 0 of the command list means no command; the other eight are the standard commands.
        EXPECT_EQ(form.edExtCmds->count(), 9);
        EXPECT_EQ(form.edExtCmds->currentText(), QStringLiteral("Telnet"));
        EXPECT_TRUE(form.imageMain->Empty());
        // The picture button beside a choice sets it.
        Child<QToolButton>(form, "sbBind")->click();
        EXPECT_TRUE(form.cbBind->isChecked());
        Child<QToolButton>(form, "sbShowHints")->click();
        EXPECT_FALSE(form.cbShowHints->isChecked());
        // Choosing a plug-in shows its name in the edit and checks the plug-in box.
        form.SetPlugin(&folder);
        EXPECT_TRUE(form.cbPlugin->isChecked());
        EXPECT_EQ(form.edPlugin->text(), QStringLiteral("FolderExist"));
        form.edName->setText(QStringLiteral("Village"));
        form.edExtCmds->setCurrentIndex(0);
        form.btOK->click();
    });
    ASSERT_TRUE(group.Configure());
    EXPECT_EQ(group.Name, QStringLiteral("Village"));
    EXPECT_EQ(group.PollMode, 2);
    EXPECT_EQ(group.Plugin, &folder);
    // The file name comes from the plug-in, built by TFakePlugin from its name.
    EXPECT_EQ(group.PluginFileName(), QStringLiteral("FolderExist\\FolderExist.so"));
    EXPECT_FALSE(group.ShowHints);
    EXPECT_TRUE(group.MapFile);
    // Command row 0 stores an empty command name.
    EXPECT_EQ(group.ExtCmd, QString());

    // Untouched, an unresolved plug-in name stays for the next save.
    group.SetPlugin(nullptr);
    group.PluginFile = QStringLiteral("Gone\\Gone.so");
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TCfgGroupForm &>(d);
        // Always-on stores poll mode 0.
        form.cbAlwaysON->setChecked(true);
        form.btOK->click();
    });
    ASSERT_TRUE(group.Configure());
    EXPECT_EQ(group.PollMode, 0);
    // The plug-in field was left alone, so the unresolved file name is kept.
    EXPECT_EQ(group.PluginFileName(), QStringLiteral("Gone\\Gone.so"));

    // The built-in probe is named as such.
    group.SetPlugin(nullptr);
    TCfgGroupForm form;
    form.Load(group);
    EXPECT_EQ(form.edPlugin->text(), QStringLiteral("Ping (Internal)"));
}

// The plug-in chooser lists the built-in echo and every plug-in by title and
// file name, so two of one title are told apart, and shows the selected
// one's description.
TEST_F(ObjectDialogsTest, ThePluginChooserTellsPluginsApart)
{
    TFakePlugin connect(QStringLiteral("Connect"), {}, QStringLiteral("Connects to the device's port."));
    TFakePlugin web(QStringLiteral("Web"), QStringLiteral("Web.so"), QStringLiteral("Asks for a page."));
    TFakePlugin web2(QStringLiteral("Web"), QStringLiteral("Old\\Web.so"));
    SettingsDialogs::Plugins.Install([&] { return QList<IPluginInfo *>{&connect, &web, &web2}; });

    IPluginInfo *plugin = &web;
    OnNextModal([&](QDialog &d) {
        auto &form = static_cast<TPluginsForm &>(d);
        testutil::Shoot(form, "plugins-chooser");
        QStringList titles;
        for (int i = 0; i < form.edPlugins->count(); ++i)
            titles << form.edPlugins->item(i)->text();
        EXPECT_EQ(titles, QStringList({"Ping (Internal)", "Connect (Connect\\Connect.so)", "Web (Web.so)",
                                       "Web (Old\\Web.so)"}));
        // The preselected row is that of the current plug-in, web, behind the built-in row 0.
        EXPECT_EQ(form.edPlugins->currentRow(), 2);
        EXPECT_EQ(form.edDescription->toPlainText(), QStringLiteral("Asks for a page."));
        EXPECT_TRUE(form.btOK->isEnabled());
        form.edPlugins->setCurrentRow(0);
        // The built-in entry has no description.
        EXPECT_EQ(form.edDescription->toPlainText(), QString());
        form.edPlugins->clearSelection();
        // With no row selected OK is disabled.
        EXPECT_FALSE(form.btOK->isEnabled());
        // A double click chooses.
        QListWidgetItem *old = form.edPlugins->item(3);
        old->setSelected(true);
        // The double click closes the chooser with the old Web plug-in, told apart from the other
        // by its file name.
        emit form.edPlugins->itemDoubleClicked(old);
    });
    ASSERT_TRUE(ChoosePlugin(plugin));
    EXPECT_EQ(plugin, &web2);

    // The built-in entry chooses no plug-in; Cancel changes nothing.
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TPluginsForm &>(d);
        // The chooser opens on the plug-in it was given, now web2 at row 3.
        EXPECT_EQ(form.edPlugins->currentRow(), 3);
        form.edPlugins->setCurrentRow(0);
        form.btOK->click();
    });
    ASSERT_TRUE(ChoosePlugin(plugin));
    // The built-in row yields a null plug-in.
    EXPECT_EQ(plugin, nullptr);
    plugin = &connect;
    OnNextModal([](QDialog &d) { static_cast<TPluginsForm &>(d).btCancel->click(); });
    EXPECT_FALSE(ChoosePlugin(plugin));
    // Cancel returns false and leaves the pointer as it was.
    EXPECT_EQ(plugin, &connect);

    // The type dialog's plug-in button opens it.
    TCfgGroupForm form;
    form.Load(*GroupUnit::Groups().Find(kBuilding));
    OnNextModal([](QDialog &d) {
        auto &chooser = static_cast<TPluginsForm &>(d);
        chooser.edPlugins->setCurrentRow(1);
        chooser.btOK->click();
    });
    form.edPlugin->Button()->click();
    // Row 1 is Connect; the edit shows its name, not its file.
    EXPECT_EQ(form.edPlugin->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(form.cbPlugin->isChecked());
}

TEST_F(ObjectDialogsTest, TheTypeDialogPreviewsBothPictures)
{
    QImage picture(16, 12, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The first save fails when the folder is missing; the folder is then made and the save tried
    // once more.
    ASSERT_TRUE(picture.save(home.path() + QStringLiteral("/Images/On/x.png")) ||
                (QDir().mkpath(home.path() + QStringLiteral("/Images/On")) &&
                 picture.save(home.path() + QStringLiteral("/Images/On/x.png"))));
    TGroup &group = *GroupUnit::Groups().Find(kProbed);
    TCfgGroupForm form;
    form.Load(group);
    // The ping type has no ping picture yet, so the preview starts empty.
    EXPECT_TRUE(form.imagePing->Empty());
    EXPECT_EQ(form.imagePing->Caption, QStringLiteral("Ping image"));
    // The relative name is found under the program folder the base fixture set, and the preview
    // changes as soon as the text does.
    form.edPingImageFileName->setText(QStringLiteral("Images/On/x.png"));
    EXPECT_FALSE(form.imagePing->Empty());
    EXPECT_EQ(form.imagePing->PictureSize(), QSize(16, 12));
    form.Store(group);
    // Store writes the name as typed, relative.
    EXPECT_EQ(group.PingImage, QStringLiteral("Images/On/x.png"));
}

// An animated picture plays in the type dialog's preview; it can be held on
// a frame, and a preview that sizes itself takes the picture's size.
TEST_F(ObjectDialogsTest, TheTypeDialogPlaysAnAnimatedPicture)
{
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Images/Off")));
    QList<giftest::TGifFrame> frames;
    for (const QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        frames.append({giftest::Solid(18, 14, c), 10});
    // Three solid frames of 18 by 14 pixels, red, green and blue.
    ASSERT_TRUE(giftest::WriteGif(home.path() + QStringLiteral("/Images/Off/three.gif"), frames));
    TCfgGroupForm form;
    form.Load(*GroupUnit::Groups().Find(kProbed));
    form.edMainImageFileName->setText(QStringLiteral("Images/Off/three.gif"));
    TMyImage &preview = *form.imageMain;
    EXPECT_EQ(preview.FrameCount(), 3);
    // A loaded animation plays and the preview keeps its own size.
    EXPECT_TRUE(preview.Animate());
    EXPECT_FALSE(preview.ImageAutoSize());
    preview.SetAnimate(false);
    preview.SetFrameIndex(2);
    EXPECT_EQ(preview.FrameIndex(), 2);
    // Stopped and set to frame 2, the preview shows blue, the third colour.
    EXPECT_EQ(QColor(preview.grab().toImage().pixel(preview.width() / 2, preview.height() / 2)), QColor(Qt::blue));
    // A preview without an animated picture has no frames to play.
    EXPECT_EQ(form.imagePing->FrameCount(), 0);

    TMyImage sized;
    sized.resize(100, 100);
    sized.SetImageAutoSize(true);
    sized.SetAnimate(false);
    ASSERT_TRUE(sized.LoadFromFile(QStringLiteral("Images/Off/three.gif")));
    // With auto-size on, the widget takes the picture's 18 by 14 instead of its 100 by 100.
    EXPECT_EQ(sized.size(), QSize(18, 14));
    EXPECT_EQ(sized.FrameIndex(), 0);
    QTest::qWait(250);
    EXPECT_EQ(sized.FrameIndex(), 0) << "a preview told not to animate holds its first frame";
}

TEST_F(ObjectDialogsTest, TheAddressesDialog)
{
    TAddresses list;
    list.SetAddressesFromStr(QStringLiteral("a; b"));
    // Texts feed the add and edit inputs in order; Answers are the Yes and No replies of the
    // delete and clear questions.
    host.Texts = {QStringLiteral("  B "), QStringLiteral(" c "), QStringLiteral("d"), QStringLiteral("   ")};
    host.Answers = {true, false, true};
    OnNextModal([this](QDialog &d) {
        auto &form = static_cast<TAddressesForm &>(d);
        EXPECT_EQ(form.edAddresses->currentRow(), 0);
        // The trimmed "B" matches "b" without regard to case, so nothing is added.
        form.btAdd->click(); // "B": already there, selected only
        EXPECT_EQ(form.Texts(), (QStringList{"a", "b"}));
        EXPECT_EQ(form.edAddresses->currentRow(), 1);
        form.btAdd->click(); // "c" appended and selected
        EXPECT_EQ(form.edAddresses->currentRow(), 2);
        form.edAddresses->setCurrentRow(0);
        form.btEdit->click(); // "a" becomes "d"
        form.btEdit->click(); // blank: no change
        EXPECT_EQ(form.Texts(), (QStringList{"d", "b", "c"}));
        form.btCopy->click();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("d"));
        form.btDelete->click(); // Yes
        EXPECT_EQ(form.Texts(), (QStringList{"b", "c"}));
        form.btClear->click(); // No
        EXPECT_EQ(form.Texts().size(), 2);
        form.btClear->click(); // Yes
        // With the list empty, every button that needs an entry is disabled.
        EXPECT_TRUE(form.Texts().isEmpty());
        EXPECT_FALSE(form.btEdit->isEnabled());
        EXPECT_FALSE(form.btDelete->isEnabled());
        EXPECT_FALSE(form.btCopy->isEnabled());
        EXPECT_FALSE(form.btClear->isEnabled());
        // Texts are refilled inside the dialog for one last add.
        host.Texts = {QStringLiteral("e")};
        form.btAdd->click();
        form.btOK->click();
    });
    ASSERT_TRUE(AddressesUnit::ChangeData(list));
    EXPECT_EQ(list.GetAddressesAsStr(), QStringLiteral("e"));
    // Five inputs under the product name: two adds, two edits and the final add.
    EXPECT_EQ(host.Calls.count(QStringLiteral("Input: ") + Product::Name + QStringLiteral(": Address")), 5);
}

TEST_F(ObjectDialogsTest, ALineTypeIsNamedInAnInputBox)
{
    TLineType type;
    type.Name = QStringLiteral("Fibre");
    host.Texts = {QStringLiteral("Fibre 2")};
    ASSERT_TRUE(type.Configure());
    EXPECT_EQ(type.Name, QStringLiteral("Fibre 2"));
    EXPECT_EQ(host.Calls, QStringList{"Input: Line type properties: Name"});
    // No text is left for the second input, so the host refuses, Configure returns false and the
    // name stays.
    EXPECT_FALSE(type.Configure()) << "Cancel";
    EXPECT_EQ(type.Name, QStringLiteral("Fibre 2"));
}

TEST_F(ObjectDialogsTest, WithoutTheDialogsTheRecordsChangeNothing)
{
    // Without the dialogs every Configure below returns false without asking the host anything.
    SettingsDialogs::Uninstall();
    TPolyLine &line = newLine();
    map->GrLabels.push_back(std::make_unique<TGrLabel>());
    TDevice *device = addDevice(1, kProbed);
    TLineType type;
    EXPECT_FALSE(line.Configure());
    EXPECT_FALSE(map->GrLabels.back()->Configure());
    EXPECT_FALSE(device->Configure());
    EXPECT_FALSE(GroupUnit::Groups().Get(0)->Configure());
    EXPECT_FALSE(type.Configure());
    EXPECT_TRUE(host.Calls.isEmpty());
}

namespace {
// Global because a Qt message handler is a plain function with no context to carry.
QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Only warnings are kept; any other message is ignored.
    if (type == QtWarningMsg)
        g_warnings << text;
}
} // namespace

TEST_F(ObjectDialogsTest, EveryDialogIsTranslatedByTheNamesOfItsControls)
{
    struct Row {
        // Each call makes a fresh dialog, so the block and the translation check each work on
        // their own.
        std::function<QDialog *()> make;
        QStringList keys; // in the written block, and translated from the table
    };
    const QList<Row> rows = {
        {[] { return new TDeviceCfgDialog; },
         {"DeviceCfgDialog.tsType.Caption", "DeviceCfgDialog.btBind.Caption", "DeviceCfgDialog.btCfgType.Hint",
          "DeviceCfgDialog.lbShowAddressesHint2.Caption", "DeviceCfgDialog.btBold.Hint"}},
        {[] { return new TCfgLineForm; }, {"CfgLineForm.lbThickness.Caption", "CfgLineForm.btCut.Caption"}},
        {[] { return new TGrLabelCfgForm; }, {"GrLabelCfgForm.cbAutoSize.Caption", "GrLabelCfgForm.cbHAlign.Item2"}},
        {[] { return new TCfgGroupForm; }, {"CfgGroupForm.cbBind.Caption", "CfgGroupForm.edExtCmds.Item0"}},
        {[] { return new TAddressesForm; }, {"AddressesForm.btClear.Caption"}},
        {[] { return new TExternalCommandCfgForm; },
         {"ExternalCommandCfgForm.lbNote.Caption", "ExternalCommandCfgForm.miSelectAll.Caption"}},
        {[] { return new TLockForm; }, {"LockForm.rbForbitChanges.Caption", "LockForm.gbPassword.Caption"}},
        {[] { return new TPluginsForm({}); }, {"PluginsForm.lbPlugins.Caption", "PluginsForm.lbDescription.Caption"}},
    };
    for (const Row &r : rows) {
        g_warnings.clear();
        // The handler is swapped only while the block is written, so warnings from that step alone
        // are caught.
        const QtMessageHandler old = qInstallMessageHandler(collectWarnings);
        const QString block = testutil::WrittenBlock(r.make);
        // Put back before the checks, so later messages go where they did before.
        qInstallMessageHandler(old);
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
        testutil::ExpectTranslatedByNames(r.make, block, r.keys);
    }
}

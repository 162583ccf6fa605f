/*
 * Tests the program's custom Qt controls: combo edits with side buttons, the file edit, the shadow
 * label, font and colour pickers, colour conversion, text measuring, the image control and
 * ClickIfEnabled. Pickers never open real dialogs: a TScriptedUiHost, installed through HostGuard
 * for one test's scope, answers with its Texts in order, and with none left the pick acts as
 * cancelled, as the cancelled clicks show. Spy counts signal emissions, and ProgramFolderGuard
 * restores the process-wide program folder that file names are made relative to.
 */
#include "ScriptedUiHost.h"
#include "ControlsUnit.h"
#include "SysUnit.h"
#include "TextMeasurer.h"
#include "UiHost.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Records what the file picker was offered.
struct PickerHost : TScriptedUiHost {
    QString offeredDir, offeredName, offeredFilter;
    bool PickOpenFile(const QString &caption, const QString &initialDir, const QString &filter,
                      QString &fileName) override
    {
        // Records what was offered, then defers to the scripted host so the answer still comes
        // from the script.
        offeredDir = initialDir;
        offeredName = fileName;
        offeredFilter = filter;
        return TScriptedUiHost::PickOpenFile(caption, initialDir, filter, fileName);
    }
};

// Counts emissions of a signal.
struct Spy {
    int n = 0;
    // The lambda takes no arguments, so one Spy counts any signal whatever its parameters.
    template <class Obj, class Sig> Spy(Obj *o, Sig sig) { QObject::connect(o, sig, [this] { ++n; }); }
    int count() const { return n; }
};

struct HostGuard {
    explicit HostGuard(IUiHost *h) { SetUiHost(h); }
    ~HostGuard() { SetUiHost(nullptr); }
};

struct ProgramFolderGuard {
    // Captured at construction; the destructor puts it back even when an assertion ends the test
    // early.
    QString saved = ProgramFolder();
    ~ProgramFolderGuard() { SetProgramFolder(saved); }
};

} // namespace

TEST(Controls, DownKeysPressTheButtons)
{
    // Per case: modifiers held with Down, whether the edit is enabled, the second button's kind,
    // and how often each button signal should fire; Alt presses the first button, Ctrl or Shift
    // the second.
    struct Case { Qt::KeyboardModifiers mods; bool enabled; quint8 second; int first; int secondPresses; };
    const Case cases[] = {
        {Qt::AltModifier, true, bkPlay, 1, 0},
        {Qt::ControlModifier, true, bkPlay, 0, 1},
        {Qt::ShiftModifier, true, bkPlay, 0, 1},
        {Qt::NoModifier, true, bkPlay, 0, 0},      // plain Down stays the edit's own
        {Qt::AltModifier, false, bkPlay, 0, 0},     // disabled: no event
        {Qt::ControlModifier, true, bkNone, 0, 0},  // no second button: nothing to press
    };
    for (const Case &c : cases) {
        TMyComboEdit edit;
        edit.SetButtonKind(bkDialog);
        edit.SetSecondButtonKind(c.second);
        edit.setEnabled(c.enabled);
        Spy first(&edit, &TMyComboEdit::OnButtonClick);
        Spy second(&edit, &TMyComboEdit::OnSecondButtonClick);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, c.mods);
        QApplication::sendEvent(&edit, &press);
        // The modifiers are printed as a number so a failure names its case.
        EXPECT_EQ(first.count(), c.first) << int(c.mods);
        EXPECT_EQ(second.count(), c.secondPresses) << int(c.mods);
        if (edit.SecondButton()) {
            // The side buttons take on the edit's enabled state.
            EXPECT_EQ(edit.SecondButton()->isEnabled(), c.enabled) << "buttons follow the edit";
        }
    }
}

TEST(Controls, ButtonPanelNarrowsTheTextOnlyWhenButtonsShow)
{
    TMyComboEdit edit;
    edit.resize(200, 24);
    EXPECT_EQ(edit.ButtonPanelWidth(), 0);
    EXPECT_EQ(edit.textMargins().right(), 0) << "no buttons: the text keeps the full width";
    EXPECT_EQ(edit.Button(), nullptr);

    edit.SetButtonKind(bkOpen);
    // Each button adds ButtonWidth plus 3 to the panel and the text margin adds 2 more, so with
    // two buttons the right margin is 2 * (ButtonWidth + 3) + 2.
    EXPECT_EQ(edit.ButtonPanelWidth(), TMyComboEdit::ButtonWidth + 3);
    EXPECT_EQ(edit.textMargins().right(), TMyComboEdit::ButtonWidth + 3 + 2);

    edit.SetSecondButtonKind(bkFtp);
    EXPECT_EQ(edit.ButtonPanelWidth(), 2 * (TMyComboEdit::ButtonWidth + 3));
    EXPECT_EQ(edit.textMargins().right(), 2 * (TMyComboEdit::ButtonWidth + 3) + 2);
    // The first button is the rightmost; both inside the edit.
    EXPECT_GT(edit.Button()->x(), edit.SecondButton()->x());
    EXPECT_LE(edit.Button()->geometry().right(), edit.width());
    EXPECT_FALSE(edit.Button()->icon().isNull()) << "glyph resource missing";

    edit.SetButtonKind(bkNone);
    edit.SetSecondButtonKind(bkNone);
    EXPECT_EQ(edit.textMargins().right(), 0);
}

TEST(Controls, FileEditKeepsNamesRelativeToTheProgramFolder)
{
    ProgramFolderGuard pf;
    QTemporaryDir tmp;
    SetProgramFolder(tmp.path());
    // Read back after setting because it is used as a prefix with its trailing separator, as home
    // + "Sounds/a.wav" shows.
    const QString home = ProgramFolder();

    TFileEdit edit;
    EXPECT_EQ(edit.ButtonKind(), bkOpen);
    // Names inside the program folder are stored and shown relative to it, whether set by
    // SetFileName or typed as text; names elsewhere stay absolute.
    edit.SetFileName(home + "Sounds/a.wav");
    EXPECT_EQ(edit.text(), "Sounds/a.wav");
    edit.setText(home + "Maps/x.map");
    EXPECT_EQ(edit.FileName(), "Maps/x.map");
    edit.SetFileName("/elsewhere/b.wav");
    EXPECT_EQ(edit.FileName(), "/elsewhere/b.wav");

    PickerHost host;
    HostGuard g(&host);
    edit.InitialDir = "Images";
    edit.DefaultExt = "png";
    edit.Filter = "Pictures|*.png";
    edit.setText("Images/old.png");
    Spy chosen(&edit, &TFileEdit::OnFileSelected);

    // Cancel leaves the name alone.
    edit.Button()->click();
    EXPECT_EQ(edit.text(), "Images/old.png");
    EXPECT_EQ(chosen.count(), 0);
    // The picker gets the initial folder and current name made absolute under the program folder,
    // and the filter unchanged.
    EXPECT_EQ(host.offeredDir, home + "Images/");
    EXPECT_EQ(host.offeredName, home + "Images/old.png");
    EXPECT_EQ(host.offeredFilter, "Pictures|*.png");

    struct Case { QString picked; QString shown; };
    // Each pick goes through BrowseFile; the default extension is added only when the file part
    // has none, so a dot in a folder name does not count, and a pick outside the folder stays
    // absolute.
    const Case cases[] = {
        {home + "Images/new", "Images/new.png"},      // no extension: the default one is added
        {home + "Images/new.gif", "Images/new.gif"},
        {home + "Images.d/plain", "Images.d/plain.png"}, // a dot in the folder is no extension
        {"/other/pic.bmp", "/other/pic.bmp"},
    };
    for (const Case &c : cases) {
        host.Texts = {c.picked};
        edit.BrowseFile();
        EXPECT_EQ(edit.text(), c.shown);
    }
    // Each of the four accepted picks fired OnFileSelected; the cancel fired none.
    EXPECT_EQ(chosen.count(), 4);
}

TEST(Controls, ShadowLabelDrawsWhiteThenFontColourOnePixelDownRight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    // Without antialiasing every painted pixel is solid, so splitting at red 128 sorts white from
    // dark cleanly.
    font.setStyleStrategy(QFont::NoAntialias);
    const QString text = QStringLiteral("Hx");
    const int width = 80;
    const int tw = QFontMetrics(font).horizontalAdvance(text);

    // Left edge of the white and the dark ink, and the top of each.
    auto render = [&](Qt::Alignment align, QRect &white, QRect &dark) {
        // Renders into a transparent image and grows one rectangle over the light pixels and one
        // over the dark, giving the bounds of each copy of the text.
        TShadowLabel label(text);
        label.setFont(font);
        label.setAlignment(align);
        QPalette pal = label.palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        label.setPalette(pal);
        label.resize(width, 20);
        QImage img(label.size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        label.render(&img, {}, {}, QWidget::DrawChildren);
        white = dark = QRect();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() == 0)
                    continue;
                (c.red() > 128 ? white : dark) |= QRect(x, y, 1, 1);
            }
    };

    QRect wl, dl, wr, dr, wc, dc;
    render(Qt::AlignLeft, wl, dl);
    ASSERT_FALSE(wl.isEmpty());
    ASSERT_FALSE(dl.isEmpty());
    // The dark copy sits one pixel right and one down from the white at the same size, so the
    // white shows only along the top and left.
    EXPECT_EQ(dl.topLeft(), wl.topLeft() + QPoint(1, 1));
    EXPECT_EQ(dl.size(), wl.size() + QSize(0, 0)) << "the dark copy is whole; the white shows at top and left";

    render(Qt::AlignRight, wr, dr);
    // Right alignment moves the dark text by width - tw - 1, keeping the one-pixel shadow inside
    // the label; centred moves it by (width - tw) / 2. With tw 20 these are 59 and 30.
    EXPECT_EQ(dr.left() - dl.left(), width - tw - 1);
    EXPECT_EQ(dr.topLeft(), wr.topLeft() + QPoint(1, 1));
    render(Qt::AlignHCenter, wc, dc);
    EXPECT_EQ(dc.left() - dl.left(), (width - tw) / 2);

    TShadowLabel autoSized(text);
    autoSized.setFont(font);
    // The size hint adds one pixel in each direction for the shadow offset.
    EXPECT_EQ(autoSized.sizeHint(), QSize(tw + 1, QFontMetrics(font).height() + 1));
}

TEST(Controls, FontButtonPickersChangeTheOwnedFont)
{
    TScriptedUiHost host;
    HostGuard g(&host);
    TFontButton button;
    EXPECT_EQ(button.size(), QSize(100, 25));
    button.SetCaption("Title font");
    EXPECT_EQ(button.Caption(), "Title font");
    Spy changed(&button, &TFontButton::OnChange);

    // No script text: the pick is cancelled, the font stays default and OnChange does not fire.
    button.FontBtn()->click(); // cancelled
    EXPECT_EQ(button.Font, FontSpec());
    host.Texts = {"Arial,12,BI"};
    button.FontBtn()->click();
    EXPECT_EQ(button.Font.name, "Arial");
    EXPECT_EQ(button.Font.size, 12);
    EXPECT_EQ(button.Font.styles, fsBold | fsItalic);

    host.Texts = {"clRed"};
    button.ColorBtn()->click();
    EXPECT_EQ(button.Font.colour, clRed);
    // Only the two accepted picks fired OnChange.
    EXPECT_EQ(changed.count(), 2);
}

TEST(Controls, ColourConversionKeepsBlueGreenRedOrder)
{
    // TColor keeps red in the low byte and blue in the high, so 0x00804020 is red 0x20, green
    // 0x40, blue 0x80; clNone maps to a fully transparent colour.
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(TColor(0x00804020)), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(QColorToColor(QColor(0x20, 0x40, 0x80)), TColor(0x00804020));
    EXPECT_EQ(ColorToQColor(clNone).alpha(), 0);
}

TEST(Controls, FontInfMeasuresLinesAndFollowsFontChanges)
{
    TFontInf inf;
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    QFont big = small;
    big.setPixelSize(30);
    const QFontMetrics fs(small), fb(big);
    // Width is that of the widest line, abcd; height is the line count times the height of a
    // sample with a tall letter and a descender, here three times.
    const QSize extent = inf.TextExtent(small, QStringLiteral("ab\nabcd\nc"));
    EXPECT_EQ(extent.width(), fs.horizontalAdvance(QStringLiteral("abcd")));
    EXPECT_EQ(extent.height(), 3 * fs.boundingRect(QStringLiteral("Wg")).height());
    // Measuring with the big font and then the small one again checks that a font change is
    // followed rather than the earlier metrics kept.
    EXPECT_EQ(inf.TextWidth(big, QStringLiteral("abcd")), fb.horizontalAdvance(QStringLiteral("abcd")));
    EXPECT_EQ(inf.TextWidth(small, QStringLiteral("abcd")), fs.horizontalAdvance(QStringLiteral("abcd")));
}

TEST(Controls, ColorBoxPicksThroughTheHost)
{
    TScriptedUiHost host;
    HostGuard guard(&host);
    TColorBox box;
    box.SetSelected(clNavy);
    // Named colours show their name on the button.
    EXPECT_EQ(box.Button()->text(), QStringLiteral("Navy"));
    Spy changed(&box, &TColorBox::OnChange);
    host.Texts = {QStringLiteral("$00123456")};
    box.Button()->click();
    EXPECT_EQ(box.Selected(), TColor(0x123456));
    // Colours without a name show as #RRGGBB, so stored 0x123456 (blue 12, green 34, red 56) reads
    // #563412.
    EXPECT_EQ(box.Button()->text(), QStringLiteral("#563412")) << "other colours as red-green-blue";
    EXPECT_EQ(changed.count(), 1);
    box.Button()->click(); // cancelled
    EXPECT_EQ(box.Selected(), TColor(0x123456));
    EXPECT_EQ(changed.count(), 1);
    // The host log shows the dialog was offered the current colour each time, by name when it has
    // one.
    EXPECT_EQ(host.Calls, (QStringList{"Color: clNavy", "Color: $00123456"}));
}

TEST(Controls, MyImageShowsStillPicturesAndGifs)
{
    QTemporaryDir dir;
    ProgramFolderGuard folder;
    SetProgramFolder(dir.path());
    QImage still(12, 9, QImage::Format_RGB32);
    still.fill(Qt::blue);
    ASSERT_TRUE(still.save(dir.path() + QStringLiteral("/a.png")));
    // GIF pictures go through the animation player; Qt writes none, so one
    // of the program's own is taken.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Images/On/Hub.gif"),
                            dir.path() + QStringLiteral("/b.gif")));
    TMyImage image;
    EXPECT_TRUE(image.Empty());
    // The relative name resolves against the program folder set above.
    EXPECT_TRUE(image.LoadFromFile(QStringLiteral("a.png")));
    EXPECT_EQ(image.PictureSize(), QSize(12, 9));
    EXPECT_TRUE(image.LoadFromFile(QStringLiteral("b.gif")));
    EXPECT_FALSE(image.Empty());
    EXPECT_FALSE(image.PictureSize().isEmpty());
    // A failed load clears the picture, so Empty is true again; an empty name fails too.
    EXPECT_FALSE(image.LoadFromFile(QStringLiteral("missing.png")));
    EXPECT_TRUE(image.Empty());
    EXPECT_FALSE(image.LoadFromFile(QString()));
}

TEST(Controls, ClickIfEnabledClicksOnlyAnEnabledButton)
{
    QToolButton button;
    Spy clicked(&button, &QToolButton::clicked);
    // Only this first call clicks: a disabled button and a null pointer are both passed over.
    ClickIfEnabled(&button);
    button.setEnabled(false);
    ClickIfEnabled(&button);
    ClickIfEnabled(nullptr);
    EXPECT_EQ(clicked.count(), 1);
}

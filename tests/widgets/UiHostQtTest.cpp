#include "FontTextUnit.h"
#include "QtUiHost.h"

#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

struct SeenBox {
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next modal box with the given button and records what it showed.
void answerNextBox(SeenBox &seen, QMessageBox::StandardButton button)
{
    QTimer::singleShot(0, [&seen, button] {
        auto *mb = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(mb, nullptr);
        seen = {mb->windowTitle(), mb->text(), mb->textFormat(), mb->icon()};
        mb->button(button)->click();
    });
}

} // namespace

TEST(QtUiHost, BoxesCarryTheProductCaptionAndShowOutsideTextPlainly)
{
    TQtUiHost host;
    const QString outside = "<b>host</b> & <img src=x>";
    const struct { const char *kind; QMessageBox::Icon icon; QMessageBox::StandardButton press; bool result; } cases[] = {
        {"info", QMessageBox::Information, QMessageBox::Ok, false},
        {"error", QMessageBox::Critical, QMessageBox::Ok, false},
        {"yes", QMessageBox::Question, QMessageBox::Yes, true},
        {"no", QMessageBox::Question, QMessageBox::No, false},
    };
    for (const auto &c : cases) {
        SeenBox seen;
        answerNextBox(seen, c.press);
        bool result = false;
        if (c.icon == QMessageBox::Information)
            host.ShowInfo(outside);
        else if (c.icon == QMessageBox::Critical)
            host.ShowError(outside);
        else
            result = host.AskYesNo(outside);
        EXPECT_EQ(seen.title, "Tarnwell Vantel") << c.kind;
        EXPECT_EQ(seen.text, outside) << c.kind;
        EXPECT_EQ(seen.format, Qt::PlainText) << c.kind;
        EXPECT_EQ(seen.icon, c.icon) << c.kind;
        EXPECT_EQ(result, c.result) << c.kind;
    }
}

TEST(QtUiHost, OnePleaseWaitWindowAtATime)
{
    TQtUiHost host;
    host.BeginWait("Please, wait ...");
    QDialog *w = host.WaitWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    auto *panel = w->findChild<QLabel *>("Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), "Please, wait ...");
    host.BeginWait("Please, wait ...");
    EXPECT_EQ(host.WaitWindow(), w);
    host.EndWait();
    EXPECT_EQ(host.WaitWindow(), nullptr) << "closing the window clears the reference";
    host.EndWait(); // nothing to remove
}

TEST(QtUiHost, StoredFiltersBecomeQtFilters)
{
    const struct { const char *in; const char *out; } cases[] = {
        {"Text files (*.txt)|*.txt|All files (*.*)|*.*", "Text files (*.txt);;All files (*)"},
        {"Maps|*.qvm;*.map", "Maps (*.qvm *.map)"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QtFileFilter(c.in), c.out) << c.in;
}

namespace {

// Accepts the next font dialog, first letting change() do what a user would.
void acceptNextFontDialog(bool &opened, std::function<void(QFontDialog &)> change = {})
{
    QTimer::singleShot(0, [&opened, change] {
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        opened = true;
        if (change)
            change(*dialog);
        dialog->accept();
    });
}

FontSpec fontOf(const char *name, int size, int styles)
{
    FontSpec font;
    font.name = QString::fromLatin1(name);
    font.size = size;
    font.styles = styles;
    return font;
}

} // namespace

// OK in the font picker without a change gives back the font it was opened
// on, as it was stored: the picker must not open a regular font on another
// of its styles, nor trade a family this machine lacks (maps and settings
// come from other machines) or one it knows under another name for the
// substitute it shows.
TEST(QtUiHost, FontPickerOkWithoutChangeKeepsTheFont)
{
    TQtUiHost host;
    const struct { const char *name; int size; int styles; } cases[] = {
        {"DejaVu Sans", 10, 0},
        {"DejaVu Sans", 8, fsBold},
        {"DejaVu Sans", 12, fsItalic},
        {"DejaVu Sans", 9, fsBold | fsItalic},
        {"DejaVu Serif", 11, fsUnderline},
        {"DejaVu Sans Mono", 10, fsStrikeOut},
        {"Nimbus Sans", 10, fsBold},
        {"Arial", 10, fsBold},
        {"Tahoma", 8, 0},
        {"MS Sans Serif", 8, fsBold | fsItalic},
        {"Verdana", 14, fsItalic | fsUnderline},
    };
    for (const auto &c : cases) {
        FontSpec font = fontOf(c.name, c.size, c.styles);
        const FontSpec before = font;
        bool opened = false;
        acceptNextFontDialog(opened);
        ASSERT_TRUE(host.PickFont(font)) << c.name;
        EXPECT_TRUE(opened);
        EXPECT_EQ(FontToStr(font).toStdString(), FontToStr(before).toStdString());
    }
}

// What the user changes is taken, and only that: a new size or style for a
// family this machine lacks keeps the family; another family and style are
// the ones chosen.
TEST(QtUiHost, FontPickerTakesOnlyWhatWasChanged)
{
    TQtUiHost host;
    const struct {
        const char *what;
        std::function<void(QFontDialog &)> change;
        const char *expected;
    } cases[] = {
        {"size", [](QFontDialog &d) {
             QFont f = d.currentFont();
             f.setPointSize(16);
             d.setCurrentFont(f);
         }, "Arial,16,B"},
        {"italic", [](QFontDialog &d) {
             QFont f = d.currentFont();
             f.setItalic(true);
             f.setStyleName(QString());
             d.setCurrentFont(f);
         }, "Arial,10,BI"},
        {"family in its regular style", [](QFontDialog &d) {
             QFont f(QStringLiteral("DejaVu Serif"), 12);
             f.setStyleName(QStringLiteral("Book"));
             d.setCurrentFont(f);
         }, "DejaVu Serif,12,"},
    };
    for (const auto &c : cases) {
        FontSpec font = fontOf("Arial", 10, fsBold);
        bool opened = false;
        acceptNextFontDialog(opened, c.change);
        ASSERT_TRUE(host.PickFont(font)) << c.what;
        EXPECT_TRUE(opened);
        EXPECT_EQ(QStringLiteral("%1,%2,%3").arg(font.name).arg(font.size)
                      .arg(QString::fromLatin1(font.styles & fsBold ? "B" : "") +
                           QString::fromLatin1(font.styles & fsItalic ? "I" : ""))
                      .toStdString(),
                  c.expected)
            << c.what;
    }
}

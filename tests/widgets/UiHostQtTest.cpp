#include "FontTextUnit.h"
#include "QtUiHost.h"

#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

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

// OK in the font picker without a change gives back the font it was opened
// on: the picker must not open a regular font on another of its styles.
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
    };
    for (const auto &c : cases) {
        FontSpec font;
        font.name = QString::fromLatin1(c.name);
        font.size = c.size;
        font.styles = c.styles;
        const FontSpec before = font;
        bool opened = false;
        QTimer::singleShot(0, [&opened] {
            auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            opened = true;
            dialog->accept();
        });
        ASSERT_TRUE(host.PickFont(font)) << c.name;
        EXPECT_TRUE(opened);
        EXPECT_EQ(FontToStr(font).toStdString(), FontToStr(before).toStdString());
    }
}

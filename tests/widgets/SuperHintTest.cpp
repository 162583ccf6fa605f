/*
 * Tests the balloon hint's sizing and placement. BalloonSize is checked as a pure function over
 * table cases. ShowStructured is driven with a fixed-size text measurer so every size and position
 * can be predicted, near the screen's top-left and bottom-right corners.
 */
#include "SuperHintUnit.h"
#include "HtmlTextUnit.h"

#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>

// Each case's size follows the formula in the first case's comment; for example, a 100x32 text
// with no picture or status gives 128 wide and 67 high.
TEST(SuperHint, BalloonSizeFormula)
{
    struct Case { QSize picture, text, status; bool tailAtTop; QSize size; };
    const Case cases[] = {
        // 20 + text, text height + 20, tail 15; shadow 8 in width.
        {{}, {100, 32}, {}, false, {128, 67}},
        {{}, {100, 32}, {}, true, {128, 75}},                    // 8 more in height with the tail on top
        {{32, 40}, {100, 16}, {}, false, {170, 75}},             // picture + 10 gap; picture taller
        {{32, 40}, {100, 16}, {60, 16}, false, {170, 111}},      // status: 20 + its height
        {{}, {50, 16}, {200, 16}, false, {228, 87}},             // status wider than the rest
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSuperHint::BalloonSize(c.picture, c.text, c.status, c.tailAtTop), c.size)
            << c.text.width() << "/" << c.status.width();
}

TEST(SuperHint, StructuredHintBuildsTheBalloonAndPlainOnesAreLeftToTheToolTip)
{
    TFixedTextMeasurer m(10, 16);
    TSuperHint hint;
    hint.SetMeasurer(&m);
    // Text that is not a structured hint is refused, and the balloon stays hidden.
    EXPECT_FALSE(hint.ShowStructured("just a plain hint", {10, 10}));
    EXPECT_FALSE(hint.isVisible());

    THintData d;
    d.Text = "Router <b>core</b>";
    d.Status = "Timeout";
    d.Error = true;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint upperLeft = screen.topLeft() + QPoint(40, 40);
    ASSERT_TRUE(hint.ShowStructured(d.ToHint(), upperLeft));
    // Near the top-left corner the tail goes on the top left, so the balloon hangs below and to
    // the right of the pointer.
    EXPECT_TRUE(hint.TailAtTop());
    EXPECT_TRUE(hint.TailAtLeft());
    EXPECT_EQ(hint.size(), TSuperHint::BalloonSize({}, {110, 16}, {70, 16}, true));
    const auto texts = hint.findChildren<THTMLTextDisplayer *>();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->Text(), d.Text);
    EXPECT_FALSE(texts[0]->LinksActive);
    // The body starts after the 15-unit tail on top plus the 10-unit margin.
    EXPECT_EQ(texts[0]->pos(), QPoint(10, 15 + 10));
    EXPECT_EQ(texts[1]->Text(), "Timeout");
    // The status line sits 36 lower, that is the text's 16 plus a 20-unit gap.
    EXPECT_EQ(texts[1]->pos(), QPoint(10, 15 + 36 + 10));
    // The tail's tip points at the pointer from just below it; the pointer
    // itself is outside the balloon.
    EXPECT_EQ(hint.pos(), upperLeft + QPoint(-15, TSuperHint::PointerGap));
    EXPECT_FALSE(hint.geometry().contains(upperLeft));

    const QPoint lowerRight = screen.bottomRight() - QPoint(40, 40);
    d.Status.clear();
    ASSERT_TRUE(hint.ShowStructured(d.ToHint(), lowerRight));
    EXPECT_FALSE(hint.TailAtTop());
    EXPECT_FALSE(hint.TailAtLeft());
    EXPECT_EQ(hint.size(), TSuperHint::BalloonSize({}, {110, 16}, {}, false));
    EXPECT_FALSE(texts[1]->isVisible());
    // bottom() is the last row, one less than y plus height, hence the extra minus one below the
    // gap.
    EXPECT_EQ(hint.geometry().bottom(), lowerRight.y() - TSuperHint::PointerGap - 1);
    // At the lower right the tail is on the right: the right edge without the shadow, less 15,
    // meets the pointer's x.
    EXPECT_EQ(hint.x() + hint.width() - TSuperHint::ShadowOffset - 15, lowerRight.x());
    EXPECT_FALSE(hint.geometry().contains(lowerRight));

    // For looking at the window: QUORVEL_HINT_SHOT=file.png under a display.
    const QString shot = qEnvironmentVariable("QUORVEL_HINT_SHOT");
    // This runs only when the variable is set, so ordinary runs write no files.
    if (!shot.isEmpty()) {
        hint.SetMeasurer(nullptr);
        d.Text = "Mail server <b>mx1</b>\r\nSee www.example.org or ops@example.org\r\n<i>Checked every 60 s</i>";
        d.Address = "mx1";
        d.Status = "No reply (time-out)";
        ASSERT_TRUE(hint.ShowStructured(d.ToHint(), screen.topLeft() + QPoint(60, 60)));
        QApplication::processEvents();
        hint.grab().save(shot);
        QGuiApplication::primaryScreen()->grabWindow(0).save(shot + ".screen.png");
    }
}

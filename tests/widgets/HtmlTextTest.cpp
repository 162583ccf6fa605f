/*
 * Tests the HTML text unit. PrepareHtmlText finds links and turns tags and control characters into
 * single-character codes. HtmlLinkTarget maps a link word to the target handed to the opener.
 * LayoutHtmlText wraps prepared text into positioned runs, using an ITextMeasurer.
 * TFixedTextMeasurer gives fixed sizes, here 10 px a character and 16 px a line, so positions can
 * be checked exactly. THTMLTextDisplayer is the widget built on these, and it is clicked with
 * mouse presses sent as events.
 */
#include "HtmlTextUnit.h"
#include "LaunchRecorder.h"
#include "SysUnit.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <map>

namespace {

// The laid-out text line by line (control codes are not in the runs).
QStringList lines(const THtmlLayout &layout)
{
    // The std::map keeps the runs sorted by y, so lines come out top to bottom, and runs on one
    // line join in the order they were laid out.
    std::map<int, QString> byY;
    for (const THtmlRun &r : layout.runs)
        byY[r.pos.y()] += r.text;
    QStringList out;
    for (const auto &[y, text] : byY) {
        EXPECT_EQ(y % layout.lineHeight, 0);
        out << text;
    }
    return out;
}

THtmlLayout layoutOf(const QString &text, ITextMeasurer &m)
{
    QStringList links;
    // The found links are not needed for layout and are thrown away.
    return LayoutHtmlText(PrepareHtmlText(text, links), QFont(), m);
}

} // namespace

TEST(HtmlText, LinksAreFoundByTheirShape)
{
    struct Case { QString text; QStringList links; };
    const Case cases[] = {
        {"see www.Example.org and mail ann@mail.example.com today", {"www.Example.org", "ann@mail.example.com"}},
        {"WWW.upper.org", {"WWW.upper.org"}},
        {"ann@.example", {}},                     // the "." directly follows the "@"
        {"@example.com x@y", {}},                 // "@" first; no "." after it
        {"https://host/p?q=1 ftp://files.example/", {"https://host/p?q=1", "ftp://files.example/"}},
        {"://nohost", {}},                        // "://" at the first character
        {"<b>www.bold.org</b>", {"www.bold.org"}}, // tags end words
        // Only http, https, ftp and plain mail addresses become links.
        {"file:///etc/passwd javascript://x%0Aalert(1) smb://host/share", {}},
        {"ann@example.com?attach=/etc/passwd", {}},
    };
    for (const Case &c : cases) {
        QStringList links;
        const QString prepared = PrepareHtmlText(c.text, links);
        EXPECT_EQ(links, c.links) << c.text.toStdString();
        // Each link found is expected to carry exactly one htLinkOn code in the prepared text.
        EXPECT_EQ(prepared.count(QChar(char16_t(htLinkOn))), c.links.size());
    }
}

TEST(HtmlText, LinkTargets)
{
    struct Case { QString word; QString target; };
    const Case cases[] = {
        {"www.example.org", "http://www.example.org"},
        {"HTTPS://example.org/a b", "https://example.org/a%20b"},
        {"http://example.org/%HOME%", "http://example.org/%25HOME%25"}, // no variable survives
        {"ann@example.com", "mailto:ann@example.com"},
        {"file:///etc/passwd", ""},
        {"-x@example.com", "mailto:-x@example.com"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlLinkTarget(c.word), c.target) << c.word.toStdString();
}

TEST(HtmlText, PreparationBlanksControlsAndCodesTags)
{
    QStringList links;
    const QString prepared = PrepareHtmlText(QStringLiteral("a\tb<b>c</b><i>d</i><u>e</u><B>\x01\r\n \r\n"), links);
    // Only lower-case tags become codes, so "<B>" stays as text, and the tab is expected as a
    // blank. The raw control character and the trailing line ends and blank are not in the result.
    EXPECT_EQ(prepared, QStringLiteral("a b\x01""c\x02\x03""d\x04\x05""e\x06<B>"));
}

TEST(HtmlText, ShortWordsWrapAtTheLastDelimiterBeforeTheWidth)
{
    TFixedTextMeasurer m(10, 16);
    // Ten 4-letter words: 50 px each with the blank.
    const THtmlLayout L = layoutOf("w000 w001 w002 w003 w004 w005 w006 w007 w008 w009", m);
    // Seven words with their blanks take 350 px, and the blank before the break stays on the first
    // line.
    EXPECT_EQ(lines(L), (QStringList{"w000 w001 w002 w003 w004 w005 w006 ", "w007 w008 w009"}));
    EXPECT_EQ(L.size, QSize(350, 32));
}

TEST(HtmlText, LongWordBreaksAfterTheCharacterThatPassesTheWidth)
{
    TFixedTextMeasurer m(10, 16);
    const QString word(40, QLatin1Char('x'));
    // At 10 px a character, the 40-character word splits into 36 and 4.
    EXPECT_EQ(lines(layoutOf(word, m)), (QStringList{QString(36, 'x'), QString(4, 'x')}));
    // After a short word, the long one starts on a line of its own.
    const THtmlLayout L = layoutOf("ab " + word, m);
    EXPECT_EQ(lines(L), (QStringList{"ab ", QString(36, 'x'), QString(4, 'x')}));
    // The width is the widest line, 36 × 10 = 360 px, and the height is three lines of 16 px.
    EXPECT_EQ(L.size, QSize(360, 48));
}

TEST(HtmlText, LineBreaksStylesAndMeasuredStyleWidths)
{
    TFixedTextMeasurer m(10, 16, 2); // bold characters 2 px wider
    const THtmlLayout L = layoutOf("one\r\n<b>two</b>\nthree", m);
    EXPECT_EQ(lines(L), (QStringList{"one", "two", "three"}));
    // The width 50 comes from "three" at 10 px, which is wider than bold "two" at 3 × 12 = 36; the
    // three lines give 48.
    EXPECT_EQ(L.size, QSize(50, 48));
    // Run 0 is "one", and the line breaks produce no runs of their own.
    ASSERT_GE(L.runs.size(), 2u);
    EXPECT_EQ(L.runs[1].text, "two");
    EXPECT_TRUE(L.runs[1].bold);
    EXPECT_EQ(L.runs[1].width, 36);
}

TEST(HtmlText, ControlSizesItselfAndOpensLinksOnClick)
{
    TFixedTextMeasurer m(10, 16);
    THTMLTextDisplayer d;
    d.SetMeasurer(&m);
    QStringList opened;
    d.OpenLink = [&](const QString &t) { opened << t; };
    d.SetText("see www.a.org or bob@b.org");
    // The 26 characters at 10 px give 260, and one line gives 16.
    EXPECT_EQ(d.size(), QSize(260, 16));
    EXPECT_EQ(d.Links(), (QStringList{"www.a.org", "bob@b.org"}));
    EXPECT_EQ(d.LinkAt({45, 8}), 0);   // "www.a.org" spans 40..130
    EXPECT_EQ(d.LinkAt({35, 8}), -1);
    EXPECT_EQ(d.LinkAt({200, 8}), 1);

    auto click = [&](QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, d.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&d, &press);
    };
    click({45, 8});
    click({200, 8});
    // A click on "see" hits no link, so OpenLink is not called.
    click({10, 8});
    EXPECT_EQ(opened, (QStringList{"http://www.a.org", "mailto:bob@b.org"}));

    d.LinksActive = false; // inside a hint window
    click({45, 8});
    EXPECT_EQ(opened.size(), 2);
}

TEST(HtmlText, ClickedLinksReachTheOpenerWithoutVariablesExpanded)
{
    // Between two valid escapes ("%AB...%AB") a name passes the
    // percent-encoding untouched, so only the opener can keep the value out.
    launchtest::Recorder rec;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    SetProgramFolder(home.path());
    qputenv("ABQV_LEAK", "leaked-value");
    TFixedTextMeasurer m(10, 16);
    THTMLTextDisplayer d;
    d.SetMeasurer(&m);
    d.SetText("http://127.0.0.1/?%ABQV_LEAK%AB http://127.0.0.1/?%HOME%");
    ASSERT_EQ(d.Links().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString word = d.Links()[i];
        SCOPED_TRACE(word.toStdString());
        QPoint at(-1, -1);
        // linkRects pairs each link rectangle with its link index; the click goes to the centre of
        // the rectangle of link i.
        for (const auto &[rect, index] : d.Layout().linkRects)
            if (index == i)
                at = rect.center();
        ASSERT_EQ(d.LinkAt(at), i);
        QMouseEvent press(QEvent::MouseButtonPress, at, d.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&d, &press);
        // Calls accumulate across both clicks, so the i-th click waits for i + 1 recorded calls in
        // all.
        const auto calls = rec.waitCalls(i + 1);
        ASSERT_EQ(calls.size(), i + 1);
        QList<QStringList> args;
        for (const launchtest::Call &c : calls)
            args << c.args;
        // The opener is expected to receive exactly HtmlLinkTarget(word) as its only argument.
        EXPECT_TRUE(args.contains(QStringList{HtmlLinkTarget(word)}));
        for (const QStringList &a : args)
            EXPECT_FALSE(a.join(' ').contains("leaked-value")) << a.join(' ').toStdString();
    }
    qunsetenv("ABQV_LEAK");
}

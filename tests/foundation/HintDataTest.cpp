#include "HintDataUnit.h"

#include <gtest/gtest.h>

namespace {

THintData FullHint()
{
    THintData h;
    h.ImageFileName = "Images/router.gif";
    h.Images = "devices";
    h.ImageIndex = 3;
    h.Address = "gw";
    h.IPAddress = "10.1.2.3";
    h.Status = "down|late";
    h.Error = true;
    h.Text = "line1\r\n<b>line2</b>\r\nline3";
    return h;
}

void ExpectFields(const THintData &h, const THintData &want)
{
    EXPECT_EQ(h.ImageFileName, want.ImageFileName);
    EXPECT_EQ(h.Images, want.Images);
    EXPECT_EQ(h.ImageIndex, want.ImageIndex);
    EXPECT_EQ(h.Address, want.Address);
    EXPECT_EQ(h.IPAddress, want.IPAddress);
    EXPECT_EQ(h.Status, want.Status);
    EXPECT_EQ(h.Error, want.Error);
    EXPECT_EQ(h.Text, want.Text);
}

} // namespace

TEST(HintData, ToHintWritesSetFieldsInOrderAndFromHintReadsThemBack)
{
    THintData only;
    only.Address = "host1";
    EXPECT_EQ(only.ToHint(), "~Address:host1\r\n");
    EXPECT_EQ(THintData().ToHint(), "");

    const QString coded = FullHint().ToHint();
    EXPECT_EQ(coded,
              "~ImageFileName:Images/router.gif\r\n"
              "~Images:devices\r\n"
              "~ImageIndex:3\r\n"
              "~Address:gw\r\n"
              "~IPAddress:10.1.2.3\r\n"
              "~Status:down late\r\n"
              "~Error:1\r\n"
              "~Text:line1\r\n<b>line2</b>\r\nline3\r\n");

    THintData back;
    back.Address = "stale";
    back.FromHint(coded);
    THintData want = FullHint();
    want.Status = "down late"; // "|" is a separator to the tool-tip mechanism
    ExpectFields(back, want);
}

TEST(HintData, ImageListAndIndexGoTogether)
{
    THintData h;
    h.Images = "devices";
    EXPECT_EQ(h.ToHint(), ""); // no index
    h.Images.clear();
    h.ImageIndex = 2;
    EXPECT_EQ(h.ToHint(), ""); // no list
    h.Images = "devices";
    h.ImageIndex = 0;
    EXPECT_EQ(h.ToHint(), "~Images:devices\r\n~ImageIndex:0\r\n");
}

TEST(HintData, ValueLinesCannotInjectKeys)
{
    THintData h;
    h.Address = "a";
    h.Text = "hello\r\n~Images:evil\n~ImageIndex:1\r~Error:1";
    const QString coded = h.ToHint();
    EXPECT_EQ(coded, "~Address:a\r\n~Text:hello\r\n ~Images:evil\n ~ImageIndex:1\r ~Error:1\r\n");

    THintData back;
    back.FromHint(coded);
    EXPECT_EQ(back.Address, "a");
    EXPECT_EQ(back.Images, "");
    EXPECT_EQ(back.ImageIndex, -1);
    EXPECT_FALSE(back.Error);
    EXPECT_EQ(back.Text, "hello\r\n ~Images:evil\r\n ~ImageIndex:1\r\n ~Error:1");
}

// The tool-tip mechanism takes "|" as a separator, so it is written as a
// blank; at a value's end the reader trims that blank together with the line
// breaks and control characters before it. What is written is what reading
// gives, so the next save writes the same text.
TEST(HintData, ValuesEndingInABarAreWrittenAsTheyReadBack)
{
    struct Case {
        const char *name;
        QString hint;
        QString written;
    };
    const Case cases[] = {
        {"a last line of \"|\"", "~Text:a\x01\r\n|", "~Text:a\r\n"},
        {"bars at the end", "~Address:a|\r\n~Text:b||", "~Address:a\r\n~Text:b\r\n"},
        {"inner bars stay as blanks", "~Status:x|\r\n|\r\ny|", "~Status:x \r\n \r\ny\r\n"},
        {"a value of bars and breaks is left out", "~Text:|\r\n|", ""},
        {"and with the list the index", "~Images:|\r\n~ImageIndex:2\r\n~Error:1", "~Error:1\r\n"},
        {"code 31 stops the trimming", "~Text:a\x1f|", "~Text:a\x1f\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        THintData h;
        h.FromHint(c.hint);
        EXPECT_EQ(h.ToHint(), c.written);
        THintData again;
        again.FromHint(c.written);
        EXPECT_EQ(again.ToHint(), c.written);
    }
}

TEST(HintData, FromHintLineRules)
{
    struct Case {
        const char *name;
        QString hint;
        QString address, text;
    };
    const Case cases[] = {
        {"unknown key stays in the value", "~Address:a\r\n~Colour:red\r\n~Text:t", "a\r\n~Colour:red", "t"},
        {"keys are case-sensitive", "~Text:t\r\n~address:a", "", "t\r\n~address:a"},
        {"text before the first key is dropped", "junk\r\n~Address:a\r\n", "a", ""},
        {"the None key drops its value", "~Address:a\r\n~None:x\r\n~Text:t", "a", "t"},
        {"lone LF and CR end lines too", "~Address:a\n~Text:t1\rt2", "a", "t1\r\nt2"},
        {"a colon before the key is not a key", "~:Address:a", "", ""},
        {"inner empty lines stay, trailing ones go", "~Text:a\r\n\r\nb\r\n\r\n\t \r\n", "", "a\r\n\r\nb"},
        {"the value keeps its colons", "~Address:ftp://h:21", "ftp://h:21", ""},
        {"a plain hint fills nothing", "just text", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        THintData h;
        h.FromHint(c.hint);
        EXPECT_EQ(h.Address, c.address);
        EXPECT_EQ(h.Text, c.text);
    }
}

TEST(HintData, FromHintConvertsNumbersAndFlags)
{
    struct Case {
        QString hint;
        int imageIndex;
        bool error;
    };
    const Case cases[] = {
        {"~ImageIndex:7\r\n~Error:1 \r\n", 7, true},
        {"~ImageIndex:x\r\n~Error:true\r\n", -1, false},
        {"~ImageIndex:\r\n~Error:11\r\n", -1, false},
        {"~ImageIndex:-3\r\n~Error:0\r\n", -3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        THintData h = FullHint();
        h.FromHint(c.hint);
        EXPECT_EQ(h.ImageIndex, c.imageIndex);
        EXPECT_EQ(h.Error, c.error);
        EXPECT_EQ(h.Address, ""); // cleared first
    }
}

TEST(HintData, ClearAndStructuredTest)
{
    THintData h = FullHint();
    h.Clear();
    ExpectFields(h, THintData());
    EXPECT_EQ(h.ImageIndex, -1);

    EXPECT_TRUE(IsStructuredHint("~"));
    EXPECT_TRUE(IsStructuredHint(FullHint().ToHint()));
    EXPECT_FALSE(IsStructuredHint(""));
    EXPECT_FALSE(IsStructuredHint(" ~Address:a"));
    EXPECT_FALSE(IsStructuredHint("Router"));
}

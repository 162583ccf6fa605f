// The HTML reports: golden pages written by hand, the template engine's
// edge cases, hostile values, the routing of failures, and how a finished
// report is opened.
#include "InventoryReportsUnit.h"
#include "LaunchRecorder.h"
#include "ReportTemplateUnit.h"
#include "ReportTestUtil.h"
#include "SysUnit.h"

#include <QFileInfo>
#include <QUrl>

#include <functional>

using namespace reporttest;
using namespace InventoryReportsUnit;

namespace {

class InventoryReportsTest : public ReportTest {
protected:
    // A user field of the given type on the computers' pages, known to the
    // workstation.
    void addComputerField(const char *caption, TICPType type)
    {
        auto editor = std::make_unique<TICPEditor>();
        editor->Caption = QString::fromLatin1(caption);
        editor->Type = type;
        InventoryConfigUnit::ComputerParameters().Add(std::move(editor));
        // Runs after Add so the new parameter reaches the workstation before a test stores a value
        // for it.
        workstation->SynchronizeICP();
    }
};

TEST_F(InventoryReportsTest, ReportsMatchTheirGoldenPages)
{
    // Each case pairs a golden file name with a builder that fills the text and returns false on
    // failure.
    struct Case {
        const char *golden;
        std::function<bool(QString &)> build;
    };
    // Covers the software report with owners, a list whose title carries "&" and "<", and the
    // computer page of both the ordinary and the hostile computer, built from the same
    // Computer.htm template.
    const Case cases[] = {
        {"software-owners.htm", [](QString &t) { return BuildReport(false, nullptr, true, false, t); }},
        {"list-user-name.htm", [](QString &t) { return BuildMiscReport(mkUserName, QStringLiteral("User Name & <Co>"), t); }},
        {"computer-WS-1.htm",
         [this](QString &t) { return BuildComputerReport(*workstation, path(QStringLiteral("Templates/Computer.htm")), t); }},
        {"computer-ws-0.htm",
         [this](QString &t) { return BuildComputerReport(*hostile, path(QStringLiteral("Templates/Computer.htm")), t); }},
    };
    for (const Case &c : cases) {
        QString text;
        // On failure the collected errors are printed joined with "|", so the reason shows next to
        // the golden file name.
        ASSERT_TRUE(c.build(text)) << c.golden << ": " << ErrorList().join(QLatin1Char('|')).toStdString();
        // The text is compared as UTF-8 bytes, so any difference in escaping or line endings from
        // the hand-written page fails.
        EXPECT_EQ(text.toUtf8(), expected(QLatin1String(c.golden))) << c.golden;
    }
    // A build that succeeds must also leave no error behind.
    EXPECT_TRUE(ErrorList().isEmpty());
}

TEST_F(InventoryReportsTest, SoftwareAndHardwareReportsGroupAndCount)
{
    // contains and lacks hold substrings that the page must and must not include.
    struct Case {
        const char *name;
        bool isHardware;
        const char *classKey;
        bool withOwners;
        bool undesirableOnly;
        QStringList contains;
        QStringList lacks;
    };
    // "SCRIPT" matches the program named "<script>x</script>" regardless of case, as the second
    // case expects, while the empty entry must not match every program.
    InventoryConfigUnit::Options().BadSoftware = {QStringLiteral("SCRIPT"), QString()};
    // Example, first case: without owners, the row for mc has an empty owners cell and a count of
    // 3, the grand total is 9, and no "[WS-1]" owner appears anywhere.
    const Case cases[] = {
        {"licenses total: no owners", false, nullptr, false, false,
         {"<title>Software Licenses Total</title>", "<tr><td>mc</td><td></td><td>3</td></tr>", "Total: 9"},
         {"[WS-1]"}},
        {"undesirable only: an empty entry matches nothing", false, nullptr, true, true,
         {"<title>Undesirable Software</title>", "<td>&lt;script&gt;x&lt;/script&gt;</td><td>[ws-0]</td>", "Total: 1"},
         {"<td>mc</td>"}},
        {"hardware of a class", true, "Memory", true, false,
         {"<title>Memory</title>", "<tr><td>8192 Mb</td><td>[WS-1]</td><td>1</td></tr>", "Total: 1"},
         {"ws-0"}},
        {"processors, known from the [Processor] block alone", true, "Processor", true, false,
         {"<title>Processors</title>", "<tr><td>Core i5 2400</td><td>[WS-1]</td><td>1</td></tr>", "Total: 1"},
         {"ws-0"}},
    };
    for (const Case &c : cases) {
        QString text;
        // A null class selects the software report; the hardware cases look up their class by key.
        TDeviceClass *cls = c.classKey ? DeviceClassUnit::FindDeviceClass(QLatin1String(c.classKey)) : nullptr;
        ASSERT_TRUE(BuildReport(c.isHardware, cls, c.withOwners, c.undesirableOnly, text)) << c.name;
        for (const QString &s : c.contains)
            EXPECT_TRUE(text.contains(s)) << c.name << ": " << s.toStdString() << "\n" << text.toStdString();
        for (const QString &s : c.lacks)
            EXPECT_FALSE(text.contains(s)) << c.name << ": " << s.toStdString();
    }
}

TEST_F(InventoryReportsTest, AnEmptySelectionShowsHeaderAndFooterWithTotalZero)
{
    // Both computers are taken out of the report, so the selection is empty.
    workstation->InReport = hostile->InReport = false;
    QString text;
    ASSERT_TRUE(BuildReport(false, nullptr, true, false, text));
    // The page has no item row at all, yet its footer still carries the zero total.
    EXPECT_FALSE(text.contains(QStringLiteral("<tr>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<p>Total: 0</p>")));
    // The list report of the same empty selection keeps its table tags, with only a newline
    // between them.
    ASSERT_TRUE(BuildMiscReport(mkUserName, QStringLiteral("User Name"), text));
    EXPECT_TRUE(text.contains(QStringLiteral("<table>\n</table>")));
}

TEST_F(InventoryReportsTest, MiscReportValues)
{
    // Leaving the hostile computer out makes WS-1's row the only one, so each value can be matched
    // whole.
    hostile->InReport = false;
    struct Case {
        int kind;
        const char *value;
    };
    // Expected cell text for WS-1 per report kind, taken as it stands: the trailing blank of the
    // system name, and the "<br>" and "&nbsp;" markup, which the report writes unescaped.
    const Case cases[] = {
        {mkWindowsTotal, "Debian GNU/Linux 12 "},
        {mkCollectionTime, "1 May 2024 10:00:00"},
        {mkDisplaySettings, "1920x1080, 60 Hz, True Color (32 bit)"},
        {mkTotalSpace, "500.00 Gb"},
        {mkFreeSpace, "100.00 Gb"},
        {mkPerformance, "Processor: Core i5 2400<br>Memory: 8192 Mb<br>Space: 500.00 Gb"},
        // The processor of the [Processor] block is a device like any other.
        {mkGeneral, "Processors: <br>&nbsp;&nbsp;&nbsp;Core i5 2400<br>Memory: <br>&nbsp;&nbsp;&nbsp;8192 Mb<br>"
                    "Network adapters: <br>&nbsp;&nbsp;&nbsp;Intel I219-LM"},
    };
    for (const Case &c : cases) {
        QString text;
        ASSERT_TRUE(BuildMiscReport(c.kind, QStringLiteral("R"), text)) << c.kind;
        // The whole row is matched, so a value with extra text or different escaping fails.
        EXPECT_TRUE(text.contains(QStringLiteral("<tr><td>WS-1</td><td>") + QString::fromUtf8(c.value) + QStringLiteral("</td></tr>")))
            << c.kind << "\n" << text.toStdString();
    }
}

// Tests SetField alone, on template strings built in place and without the fixture's files.
TEST(ReportTemplateTest, SetFieldTable)
{
    struct Case {
        const char *name;
        const char *text;
        const char *field;
        const char *value;
        bool raw;
        const char *result;
    };
    // Example, first case: in the value "%USER_NAME%", each percent sign is written as "&#37;", so
    // both placeholders are replaced and the inserted text can never be found again as a
    // placeholder.
    const Case cases[] = {
        {"a value holding its own placeholder stays text", "<p>%USER_NAME%|%USER_NAME%</p>", "USER_NAME",
         "%USER_NAME%", false, "<p>&#37;USER_NAME&#37;|&#37;USER_NAME&#37;</p>"},
        {"a raw value holding its own placeholder finishes too", "[%Serial number%]", "Serial number",
         "a%Serial number%b", true, "[a%Serial number%b]"},
        {"hostile text is escaped", "%NET%", "NET", "<i>\"x\" & 'y'\r\nz", false,
         "&lt;i&gt;&quot;x&quot; &amp; &#39;y&#39;<br>z"},
        {"an empty value removes its block", "a<!--NET_BEGIN-->[%NET%]<!--NET_END-->b", "NET", "", false, "ab"},
        {"an empty value outside any block removes the placeholder and the class's block", "a%NET%b<!--NET_BEGIN-->x<!--NET_END-->",
         "NET", "", false, "ab"},
        {"markers in the wrong order remove only the placeholder", "<!--NET_END-->%NET%<!--NET_BEGIN-->", "NET", "",
         false, "<!--NET_END--><!--NET_BEGIN-->"},
        {"a raw field's markers take a blank", "<!--Serial number BEGIN-->%Serial number%<!--Serial number END-->!",
         "Serial number", "", true, "!"},
        {"a built-in field's markers take an underscore", "<!--HOST NAME BEGIN-->%HOST_NAME%<!--HOST NAME END-->",
         "HOST_NAME", "", false, "<!--HOST NAME BEGIN--><!--HOST NAME END-->"},
    };
    // The last two cases show the form of the markers: a raw field's block is "<!--name BEGIN-->",
    // while a built-in field's block has an underscore before BEGIN. So "<!--HOST NAME BEGIN-->"
    // is not HOST_NAME's block and stays.
    for (const Case &c : cases) {
        QString text = QString::fromUtf8(c.text);
        // SetField changes the text in place; raw leaves the value unescaped, as the second case
        // shows.
        ReportTemplateUnit::SetField(text, QString::fromUtf8(c.field), QString::fromUtf8(c.value), c.raw);
        EXPECT_EQ(text, QString::fromUtf8(c.result)) << c.name;
    }
}

TEST_F(InventoryReportsTest, AMissingMarkerIsNamedAndEndsTheReport)
{
    // Each case overwrites the fixture's Report.htm; good keeps its unmodified bytes.
    const QString name = path(QStringLiteral("Templates/Report.htm"));
    const QByteArray good = testutil::readBytes(name);
    struct Case {
        const char *cut;
        const char *named;
    };
    const Case cases[] = {
        {"<!--ITEM_BEGIN-->", "<!--ITEM_BEGIN-->"},
        {"<!--ITEM_END-->", "<!--ITEM_END-->"},
        {"<!--SUBITEM_BEGIN-->", "<!--SUBITEM_BEGIN-->"},
        // Even the report without owners needs the sub-item.
        {"<!--SUBITEM_END-->", "<!--SUBITEM_END-->"},
    };
    for (const Case &c : cases) {
        // Each case starts from the good template, so exactly one marker is missing.
        QByteArray bytes = good;
        bytes.replace(c.cut, "");
        ASSERT_TRUE(testutil::writeBytes(name, bytes));
        // The error list is set up anew before each build, so the count of one refers to this case
        // alone.
        ErrorsUnit::Init();
        QString text;
        // The build reports failure instead of producing a page.
        EXPECT_FALSE(BuildReport(false, nullptr, false, false, text)) << c.cut;
        ASSERT_EQ(ErrorList().size(), 1) << c.cut;
        EXPECT_TRUE(ErrorList().first().contains(QStringLiteral("Parameter \"") + QLatin1String(c.named) + QStringLiteral("\" not found")))
            << ErrorList().first().toStdString();
    }
    // With the inventory window open the same failure is an error box.
    ReportTemplateUnit::SetInventoryWindowExists(true);
    // The template still lacks "<!--SUBITEM_END-->" from the last case. With the window flag set,
    // the failure goes to the host as an "Error:" message and the error list stays empty.
    ErrorsUnit::Init();
    QString text;
    EXPECT_FALSE(BuildReport(false, nullptr, false, false, text));
    // The flag is reset before the assertions below, because a failed ASSERT would return early
    // and leave it set for later tests.
    ReportTemplateUnit::SetInventoryWindowExists(false);
    EXPECT_TRUE(ErrorList().isEmpty());
    ASSERT_FALSE(host.Calls.isEmpty());
    EXPECT_TRUE(host.Calls.last().startsWith(QStringLiteral("Error: Unable to parse template file:")));
}

TEST_F(InventoryReportsTest, AMissingTemplateIsReported)
{
    // The list report reads List.htm, so removing it makes the open fail, and the error names that
    // file.
    QFile::remove(path(QStringLiteral("Templates/List.htm")));
    QString text;
    EXPECT_FALSE(BuildMiscReport(mkUserName, QStringLiteral("U"), text));
    ASSERT_EQ(ErrorList().size(), 1);
    EXPECT_TRUE(ErrorList().first().contains(QStringLiteral("Unable to open template file")));
    EXPECT_TRUE(ErrorList().first().contains(QStringLiteral("List.htm")));
}

TEST_F(InventoryReportsTest, ATemplateWithoutFieldsIsShownAsItIs)
{
    // Only %ENCODING% is a known placeholder here; an unknown name and a lone percent sign pass
    // through unchanged.
    const QByteArray plain = "<html><head>%ENCODING%</head><body>%NOT_A_FIELD% 100%</body></html>";
    ASSERT_TRUE(putFile(QStringLiteral("Templates/Plain.htm"), plain));
    QString text;
    ASSERT_TRUE(BuildComputerReport(*workstation, path(QStringLiteral("Templates/Plain.htm")), text));
    EXPECT_EQ(text, QStringLiteral("<html><head>") + ReportTemplateUnit::EncodingLine()
                        + QStringLiteral("</head><body>%NOT_A_FIELD% 100%</body></html>"));
}

TEST_F(InventoryReportsTest, APictureFieldIsAnEscapedImage)
{
    // A picture field's value becomes an img tag whose src is the file's URL and whose alt is the
    // stored text, both escaped.
    addComputerField("Photo", icpPicture);
    setValue(workstation->ComputerValues, "Photo", QStringLiteral("pics/\"a\".png"));
    ASSERT_TRUE(putFile(QStringLiteral("Templates/Pic.htm"), "%Photo%"));
    QString text;
    ASSERT_TRUE(BuildComputerReport(*workstation, path(QStringLiteral("Templates/Pic.htm")), text));
    // The stored path is made absolute through path() and fully percent-encoded, so its quotes
    // become "%22" before HtmlValue escapes the URL once more.
    const QString url = QUrl::fromLocalFile(path(QStringLiteral("pics/\"a\".png"))).toString(QUrl::FullyEncoded);
    EXPECT_EQ(text, QStringLiteral("<img src=\"") + ReportTemplateUnit::HtmlValue(url)
                        + QStringLiteral("\" alt=\"pics/&quot;a&quot;.png\" border=\"0\">"));
    // Shows that the quote is encoded inside the URL itself, not only escaped as "&quot;".
    EXPECT_TRUE(url.contains(QStringLiteral("%22"))) << url.toStdString();
}

// A file field's stored text becomes a link of the computer's page (and of
// the web export's pages): whatever the text, the link is a "file:" address
// with blanks, quotes and markup percent-encoded, never a live link of
// another scheme.
TEST_F(InventoryReportsTest, AFileFieldLinksOnlyToAFile)
{
    addComputerField("Manual", icpFile);
    ASSERT_TRUE(putFile(QStringLiteral("Templates/Doc.htm"), "%Manual%"));
    // The values are script schemes with a leading blank or mixed case, a web address with a
    // blank, a data URL, quotes and markup in a path, and a Windows path with a backslash.
    for (const QString &stored : {QStringLiteral("javascript:alert(1)"), QStringLiteral(" JavaScript:alert(1)"),
                                  QStringLiteral("http://example.org/a b"), QStringLiteral("data:text/html,<b>x</b>"),
                                  QStringLiteral("docs/a \"b\" 'c' <d>.pdf"), QStringLiteral("C:\\docs\\x y.pdf")}) {
        setValue(workstation->ComputerValues, "Manual", stored);
        QString text;
        ASSERT_TRUE(BuildComputerReport(*workstation, path(QStringLiteral("Templates/Doc.htm")), text));
        // Every value, whatever its scheme, is written as a file link.
        ASSERT_TRUE(text.startsWith(QStringLiteral("<a href=\"file:"))) << text.toStdString();
        // The href is the text between the first two quotes, which works only because quotes in
        // the address are percent-encoded.
        const QString href = text.section(QLatin1Char('"'), 1, 1);
        for (const char *unsafe : {" ", "'", "<", ">", "\\"})
            EXPECT_FALSE(href.contains(QLatin1String(unsafe))) << href.toStdString();
        // The part after the first ">", minus the 4 characters of "</a>", is the link text, and it
        // must equal the escaped stored value.
        EXPECT_EQ(text.section(QLatin1Char('>'), 1).chopped(4), ReportTemplateUnit::HtmlValue(stored));
    }
}

TEST_F(InventoryReportsTest, ShowReportWritesThePrivateReportAndOpensIt)
{
    // Launches made by ShowReport are read back through the recorder; waitCalls is given the
    // number of launches expected so far.
    launchtest::Recorder recorder;
    ASSERT_TRUE(ShowReport(QStringLiteral("<p>ä</p>")));
    const QString file = GetReportFileName();
    // "ä" is written as its two UTF-8 bytes, C3 A4.
    EXPECT_EQ(testutil::readBytes(file), QByteArray("<p>\xC3\xA4</p>"));
    // 0x0077 masks every group and other permission bit, so the report's folder must give none of
    // them.
    EXPECT_EQ(QFileInfo(QFileInfo(file).absolutePath()).permissions() & 0x0077, QFile::Permissions());
    auto calls = recorder.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    // The default opener gets the report file as its only argument.
    EXPECT_EQ(calls[0].args, QStringList{file});

    // "OpenInWord": the word processor found on PATH takes the file.
    launchtest::Recorder::install(recorder.bin() + QStringLiteral("/lowriter"));
    // With OpenInWord set, the word-processor program installed in the recorder's folder is
    // launched instead.
    InventoryConfigUnit::Options().OpenInWord = true;
    ASSERT_TRUE(ShowReport(QStringLiteral("<p>x</p>")));
    // waitCalls counts every launch so far, so the second launch is at index 1, and it opens the
    // same report file name.
    calls = recorder.waitCalls(2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].args, QStringList{file});
}

TEST_F(InventoryReportsTest, TheComputerReportMenuListsComputerTemplatesOnly)
{
    ASSERT_TRUE(putFile(QStringLiteral("Templates/b sheet.ott"), "x"));
    ASSERT_TRUE(putFile(QStringLiteral("Templates/A.htm"), "x"));
    ASSERT_TRUE(putFile(QStringLiteral("Templates/notes.txt"), "x"));
    ASSERT_TRUE(putFile(QStringLiteral("Templates/Events.htm"), "x"));
    // Only the .htm and .ott templates are listed, sorted ignoring case ("A", "b sheet",
    // "Computer"); notes.txt and Events.htm are left out.
    EXPECT_EQ(ComputerReportTemplates(),
              (QStringList{QStringLiteral("Templates/A.htm"), QStringLiteral("Templates/b sheet.ott"),
                           QStringLiteral("Templates/Computer.htm")}));
    // An .ott file counts as a document template; an .htm page does not.
    EXPECT_TRUE(IsDocumentTemplate(QStringLiteral("Templates/b sheet.ott")));
    EXPECT_FALSE(IsDocumentTemplate(QStringLiteral("Templates/Computer.htm")));
}

} // namespace

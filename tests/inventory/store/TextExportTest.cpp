// The text, tab and web exports against files written by hand, the
// questions they ask, and the web site kept up to date by the merge.
#include "InventoryMergeUnit.h"
#include "InventoryReportsUnit.h"
#include "LaunchRecorder.h"
#include "ReportTemplateUnit.h"
#include "ReportTestUtil.h"
#include "TextExportUnit.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

using namespace reporttest;
using namespace TextExportUnit;

namespace {

// Extends the report fixture with helpers that list output folders, normalise line ends, hook the
// merge's web export, and read tab files through an outside reader.
class TextExportTest : public ReportTest {
protected:
    // Every file under a folder, by relative name.
    static QStringList filesUnder(const QString &folder)
    {
        // Names are sorted, so listings compare equal whatever order the iterator visits files in.
        QStringList names;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    }
    // Every line end as CR LF.
    static QByteArray crLf(QByteArray text)
    {
        // First CR LF and then a lone CR become LF, and only then does every LF become CR LF. For
        // example, "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n" without doubling any CR.
        text.replace("\r\n", "\n");
        text.replace('\r', '\n');
        text.replace("\n", "\r\n");
        return text;
    }
    // The merge writes the web site after each inventory it takes in.
    void updateWebSiteAutomatically(const QString &folder)
    {
        // The folder is made under the program folder, while the options store only its relative
        // name.
        QDir().mkpath(path(folder));
        InventoryConfigUnit::Options().bWebSite = true;
        InventoryConfigUnit::Options().WebFolder = folder;
        // The hook receives the merged record, so each merge exports that computer's page.
        // TearDown uninstalls the hook, so later tests write no pages.
        InventoryMergeUnit::WebSiteExporter.Install([](const QString &f, bool isNew, TInventoryData &record) {
            ExportToWebSite(f, isNew, &record);
        });
    }
    void TearDown() override
    {
        InventoryMergeUnit::WebSiteExporter.Install({});
        ReportTest::TearDown();
    }
    // Each file's rows as a tab-separated reader (Python's, the spreadsheet
    // dialect) reads them: one line per row, "|" between cells, "\t" and
    // "\n" inside a cell written as such.
    static QStringList readTabFile(const QString &file)
    {
        QProcess p;
        // Runs Python's csv reader with the tab dialect, and newline='' lets it handle line ends
        // inside quoted cells. Only tabs and LF are escaped in the printed row, so a CR in a cell
        // stays as it is.
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import csv,sys\n"
                                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                "  for row in csv.reader(f, dialect='excel-tab'):\n"
                                "    print('|'.join(c.replace('\\t', '\\\\t').replace('\\n', '\\\\n') for c in row))\n"),
                 file});
        // A timeout or failure becomes a single row holding the error, so the comparison fails and
        // shows the reason.
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return {QStringLiteral("<reader failed> ") + QString::fromUtf8(p.readAllStandardError())};
        // Rows are split on LF, dropping the empty piece after the last line end.
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(TextExportTest, TheTextFileMatchesItsGolden)
{
    // Builds the export in memory and compares its UTF-8 bytes with the golden.
    EXPECT_EQ(BuildTextExport().toUtf8(), expected(QStringLiteral("export.txt")));
}

TEST_F(TextExportTest, TheTextFileIsSavedWhereThePickerSays)
{
    const QString file = path(QStringLiteral("out/inventory"));
    QDir().mkpath(path(QStringLiteral("out")));
    // The scripted host answers the save picker with this name, which has no extension.
    host.Texts.push_back(file);
    ASSERT_TRUE(ExportToTextFile());
    // .txt is added to the picked name, and the option keeps the name relative to the program
    // folder.
    EXPECT_EQ(testutil::readBytes(file + QStringLiteral(".txt")), expected(QStringLiteral("export.txt")));
    EXPECT_EQ(InventoryConfigUnit::Options().TXTFile, QStringLiteral("out/inventory.txt"));
    EXPECT_EQ(host.Calls.last(), QStringLiteral("Info: Export completed successfully"));
}

// Records the file name a save picker is offered.
class TOfferRecordingHost : public TScriptedUiHost {
public:
    // Names offered to the picker in call order, captured before the base host can change
    // fileName.
    QStringList Offered;
    bool PickSaveFile(const QString &caption, const QString &initialDir, const QString &filter,
                      QString &fileName) override
    {
        Offered << fileName;
        return TScriptedUiHost::PickSaveFile(caption, initialDir, filter, fileName);
    }
};

TEST_F(TextExportTest, ThePickerStartsWhereTheStoredNameCanBeOpenedHere)
{
    TOfferRecordingHost offers;
    SetUiHost(&offers);
    struct Case {
        const char *stored;
        QString offered;
    };
    // A drive or share form was written on another system: opened as it is
    // it would name a file under the working folder.
    const Case cases[] = {
        {"C:\\Reports\\Export.txt", QStringLiteral("/home/inventory/Export.txt")},
        {"\\\\server\\share\\inv.txt", QStringLiteral("/home/inventory/inv.txt")},
        {"out/inv.txt", path(QStringLiteral("out/inv.txt"))},
        {"/srv/inv.txt", QStringLiteral("/srv/inv.txt")},
    };
    for (const Case &c : cases) {
        // Drive and share forms fall back to HOME, which StoreTest set to /home/inventory, keeping
        // only the file name. A relative name resolves under the program folder, and an absolute
        // one stays as it is.
        InventoryConfigUnit::Options().TXTFile = QString::fromUtf8(c.stored);
        offers.Offered.clear();
        // No answer is queued for the picker, so the export ends without writing and the stored
        // name must stay unchanged.
        EXPECT_FALSE(ExportToTextFile());
        // The picker opens exactly once per export.
        ASSERT_EQ(offers.Offered.size(), 1);
        EXPECT_EQ(offers.Offered.first(), c.offered) << c.stored;
        EXPECT_EQ(InventoryConfigUnit::Options().TXTFile, QString::fromUtf8(c.stored)) << "cancelled: kept";
    }
    SetUiHost(&host);
}

TEST_F(TextExportTest, TheTabFilesMatchTheirGoldens)
{
    const QString out = path(QStringLiteral("tab/new"));
    // tab/new does not exist beforehand, so the export must create it.
    ASSERT_TRUE(ExportToTabFiles(out));
    const QString golden = reportFixture(QStringLiteral("expected/tab"));
    // The file names are compared first, so a missing or extra file fails before any byte
    // comparison.
    ASSERT_EQ(filesUnder(out), filesUnder(golden));
    for (const QString &name : filesUnder(golden))
        EXPECT_EQ(testutil::readBytes(out + QLatin1Char('/') + name), testutil::readBytes(golden + QLatin1Char('/') + name))
            << name.toStdString();
    // Exactly one message appears, the success notice, with no question, since the folder was new.
    EXPECT_EQ(host.Calls, QStringList{QStringLiteral("Info: Export completed successfully")});
}

TEST_F(TextExportTest, TheTabFilesReadBackAsWritten)
{
    // One extra package whose cells hold quotes, a CR LF, a pair of quotes and a tab, to check the
    // writer's quoting.
    workstation->Inventory->Software.push_back(
        {QStringLiteral("say \"hi\""), QStringLiteral("two\r\nlines"), QStringLiteral("\"\""), QStringLiteral("a\tb")});
    const QString out = path(QStringLiteral("tab/read"));
    ASSERT_TRUE(ExportToTabFiles(out));
    // The computers, users and journal files end every cell with a tab, so
    // a reader sees one more, empty, cell at the end of each of their rows.
    EXPECT_EQ(readTabFile(out + QStringLiteral("/Software.txt")),
              (QStringList{QStringLiteral("Computer|Name|Version|Developer|Home page"),
                           QStringLiteral("WS-1|bash|5.2\\tbeta|GNU|"), QStringLiteral("WS-1|mc|||"),
                           QStringLiteral("WS-1|say \"hi\"|two\r\\nlines|\"\"|a\\tb"),
                           QStringLiteral("ws-0|Bash|||"), QStringLiteral("ws-0|bash |||"), QStringLiteral("ws-0|mc|||"),
                           QStringLiteral("ws-0|<script>x</script>|||"), QStringLiteral("ws-0|mc|||"),
                           QStringLiteral("ws-0|%COUNT% & <i>|||")}));
    const QStringList history = readTabFile(out + QStringLiteral("/History.txt"));
    // A header plus one row for each of the workstation's three history events.
    ASSERT_EQ(history.size(), 4);
    EXPECT_EQ(history[0], QStringLiteral("Computer|Time|Type|Source|Code|Type|Name"));
    // A changed IP address shows the old and new values, quoted, around <=>.
    EXPECT_EQ(history[1], QStringLiteral("WS-1|1 May 2024 10:00:00|*|IP|||\"10.0.0.9\" <=> \"10.0.0.5\""));
    const QStringList computers = readTabFile(out + QStringLiteral("/Computers.txt"));
    // A header plus the two computers; ws-0 comes after WS-1, so it is the third line.
    ASSERT_EQ(computers.size(), 3);
    EXPECT_TRUE(computers[2].startsWith(QStringLiteral("ws-0||<b>Ann & \"Bo\" %USER_NAME%|"))) << computers[2].toStdString();
    // The ws-0 row has as many cells as the header, so the markup and quotes in its user name
    // split no cell.
    EXPECT_EQ(computers[0].count(QLatin1Char('|')), computers[2].count(QLatin1Char('|')));
    // The processor comes first, made from its name and speed, followed by the devices added in
    // addWorkstation.
    EXPECT_EQ(readTabFile(out + QStringLiteral("/Hardware.txt")),
              (QStringList{QStringLiteral("Computer|Code|Type|Name"), QStringLiteral("WS-1|Processor|Processors|Core i5 2400"),
                           QStringLiteral("WS-1|Memory|Memory|8192 Mb"),
                           QStringLiteral("WS-1|Net|Network adapters|Intel I219-LM")}));
}

TEST_F(TextExportTest, ASecondTabExportAsksOnceAndNoWritesNothing)
{
    const QString out = path(QStringLiteral("tab"));
    ASSERT_TRUE(ExportToTabFiles(out));
    // The first export wrote into an empty folder; changing the user name afterwards shows whether
    // a later export rewrote Computers.txt.
    workstation->Inventory->UserName = QStringLiteral("changed");
    struct Case {
        bool answer;
        bool written;
    };
    // First a "no" and then a "yes": each export asks once about the existing files, and
    // Computers.txt holds the new name only after the yes.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        host.Calls.clear();
        host.Answers = {c.answer};
        EXPECT_EQ(ExportToTabFiles(out), c.written);
        const int questions = int(host.Calls.filter(QStringLiteral("YesNo: Files already exist.")).size());
        EXPECT_EQ(questions, 1) << host.Calls.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(testutil::readBytes(out + QStringLiteral("/Computers.txt")).contains("\tchanged\t"), c.written);
    }
}

TEST_F(TextExportTest, AFolderThatCannotBeMadeIsReported)
{
    // A plain file named blocker makes the folder blocker/sub impossible to create.
    ASSERT_TRUE(putFile(QStringLiteral("blocker"), "x"));
    EXPECT_FALSE(ExportToTabFiles(path(QStringLiteral("blocker/sub"))));
    ASSERT_EQ(ErrorList().size(), 1);
    EXPECT_TRUE(ErrorList().first().contains(QStringLiteral("Unable to create folder")));
    // The failure reaches only the error list: no information or error box is shown.
    EXPECT_TRUE(host.Calls.filter(QStringLiteral("Info:")).isEmpty());
    EXPECT_TRUE(host.Calls.filter(QStringLiteral("Error:")).isEmpty());
}

TEST_F(TextExportTest, AJournalNameBecomesAPlainFileName)
{
    // The first name holds separators, parent references and a control character, and the second
    // is just "..". Neither may lead outside the Journals folder.
    InventoryConfigUnit::Journals().Get(0)->Name = QStringLiteral("../up/\x01..");
    InventoryConfigUnit::Journals().Get(1)->Name = QStringLiteral("..");
    const QString out = path(QStringLiteral("tab"));
    ASSERT_TRUE(ExportToTabFiles(out));
    // QDir::Hidden is needed because the first expected name starts with a dot. Going by the
    // expected names, the slashes and the control character became "_", ".." alone became "_", and
    // the third journal kept its name.
    const QStringList journals = QDir(out + QStringLiteral("/Journals")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(journals, (QStringList{QStringLiteral(".._up__...txt"), QStringLiteral("Re-equipment.txt"),
                                     QStringLiteral("_.txt")}));
    // No up folder appears under the program folder, so "../" did not climb out of the output.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("up"))));
}

TEST_F(TextExportTest, TheWebSiteHasIndexComputersAndAPagePerComputer)
{
    const QString out = path(QStringLiteral("web"));
    // The output folder must exist before the export writes into it.
    QDir().mkpath(out);
    ASSERT_TRUE(ExportToWebSite(out, true, nullptr)) << ErrorList().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(filesUnder(out), (QStringList{QStringLiteral("Computers.htm"), QStringLiteral("Index.htm"),
                                             QStringLiteral("WS-1.htm"), QStringLiteral("ws-0.htm")}));
    // The pages are the reports' goldens with one line end throughout,
    // CR LF, though templates end their lines with LF alone.
    EXPECT_EQ(testutil::readBytes(out + QStringLiteral("/Computers.htm")), crLf(expected(QStringLiteral("web-Computers.htm"))));
    // The index is checked against text built here rather than a golden: the encoding line, a
    // title and one link, with each line ending in CR LF.
    EXPECT_EQ(testutil::readBytes(out + QStringLiteral("/Index.htm")),
              "<html><head>" + ReportTemplateUnit::EncodingLine().toUtf8()
                  + "<title>Inventory</title></head>\r\n<body><a href=\"Computers.htm\">Computers</a></body></html>\r\n");
    EXPECT_EQ(testutil::readBytes(out + QStringLiteral("/WS-1.htm")), crLf(expected(QStringLiteral("computer-WS-1.htm"))));
    EXPECT_EQ(testutil::readBytes(out + QStringLiteral("/ws-0.htm")), crLf(expected(QStringLiteral("computer-ws-0.htm"))));
    // No message or question reaches the UI host.
    EXPECT_TRUE(host.Calls.isEmpty());
}

// A computer name is a file name the peer chose: in the index it is one
// relative link to that computer's page, percent-encoded, never a live
// "javascript:" link nor one cut at "#", "?", a blank or a quote; the name
// is shown as it is.
TEST_F(TextExportTest, TheWebIndexLinksEveryComputerNameAsItsOwnPage)
{
    // One name is a javascript URL. The other holds blanks, quotes, a fragment, a query and a
    // percent escape, each of which would break a raw href.
    const QString names[] = {
        QStringLiteral("javascript:alert(1);x"),
        QStringLiteral("a \"quoted\" #name?x=1&y=%41"),
    };
    for (const QString &name : names) {
        auto inv = std::make_unique<TInventory>();
        inv->HostName = name;
        ASSERT_TRUE(InventoryDataUnit::InventoryDatas().AddNew(std::move(inv)));
    }
    const QString out = path(QStringLiteral("web"));
    QDir().mkpath(out);
    ASSERT_TRUE(ExportToWebSite(out, true, nullptr)) << ErrorList().join(QLatin1Char('|')).toStdString();
    const QString index = QString::fromUtf8(testutil::readBytes(out + QStringLiteral("/Computers.htm")));
    QStringList targets;
    // Captures every link's href and text; a raw quote inside an href would end the capture early
    // and fail the checks below.
    const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\">([^<]*)</a>"));
    for (QRegularExpressionMatchIterator it = link.globalMatch(index); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString href = m.captured(1);
        // The page writes a percent sign as &#37;, so it is turned back into % before the URL is
        // parsed.
        href.replace(QStringLiteral("&#37;"), QStringLiteral("%"));
        // Strict mode rejects invalid percent encoding. A relative URL has no scheme, so a
        // javascript: link fails, and an empty query and fragment show that ? and # were encoded.
        const QUrl url(href, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid()) << href.toStdString();
        EXPECT_TRUE(url.isRelative()) << href.toStdString();
        EXPECT_TRUE(url.query().isEmpty() && url.fragment().isEmpty()) << href.toStdString();
        // The path part decodes percent escapes, so it can be compared with the plain file name.
        targets << url.path();
    }
    for (const QString &name : names) {
        EXPECT_TRUE(targets.contains(name + QStringLiteral(".htm"))) << name.toStdString();
        // The visible link text must be the name exactly as HtmlValue escapes it.
        EXPECT_TRUE(index.contains(QStringLiteral(">") + ReportTemplateUnit::HtmlValue(name) + QStringLiteral("</a>")))
            << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(out + QLatin1Char('/') + name + QStringLiteral(".htm"))) << name.toStdString();
    }
    EXPECT_FALSE(index.contains(QStringLiteral("href=\"javascript:")));
}

TEST_F(TextExportTest, TheWebExportAsksForItsFolderAndOpensTheIndex)
{
    // Records what the export launches instead of opening a browser.
    launchtest::Recorder recorder;
    const QString out = path(QStringLiteral("site"));
    QDir().mkpath(out);
    // The scripted host answers the folder question with this absolute path; the option keeps it
    // relative, as "site".
    host.Texts.push_back(out);
    ASSERT_TRUE(RunWebExport());
    EXPECT_EQ(InventoryConfigUnit::Options().WebFolder, QStringLiteral("site"));
    // Waits for the one launch the export makes, which opens the index page.
    const auto calls = recorder.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{out + QStringLiteral("/Index.htm")});
}

TEST_F(TextExportTest, TheMergeKeepsTheWebSiteUpToDate)
{
    const QString out = path(QStringLiteral("auto"));
    // Makes the auto folder and installs the exporter that the merge calls.
    updateWebSiteAutomatically(QStringLiteral("auto"));
    struct Case {
        const char *host;
        QStringList files;
    };
    // A new computer rewrites the index pages; a known one only its page.
    const Case cases[] = {
        {"NEW-1", {QStringLiteral("Computers.htm"), QStringLiteral("Index.htm"), QStringLiteral("NEW-1.htm")}},
        {"NEW-1", {QStringLiteral("NEW-1.htm")}},
    };
    // Each case starts from an empty folder, so the listing shows only what that one merge wrote.
    for (const Case &c : cases) {
        for (const QString &f : QDir(out).entryList(QDir::Files))
            QFile::remove(out + QLatin1Char('/') + f);
        auto inv = std::make_unique<TInventory>();
        inv->HostName = QLatin1String(c.host);
        // A null record fails the case before the listing is checked.
        ASSERT_NE(InventoryMergeUnit::ProcessInventory(std::move(inv)), nullptr);
        EXPECT_EQ(filesUnder(out), c.files);
    }
    // The exporter is uninstalled before the host check, so nothing more is written.
    InventoryMergeUnit::WebSiteExporter.Install({});
    EXPECT_TRUE(host.Calls.isEmpty());
}

TEST_F(TextExportTest, AFirstInventoryGetsAPageWithEmptyFieldsEmpty)
{
    updateWebSiteAutomatically(QStringLiteral("first"));
    // The collector's full fixture is merged from its text, as a received inventory would be.
    const QString text = QString::fromUtf8(testutil::readBytes(testutil::fixture(QStringLiteral("inventory/collect/full.txt"))));
    TInventoryData *record = InventoryMergeUnit::ProcessInventoryStr(text);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(filesUnder(path(QStringLiteral("first"))),
              (QStringList{QStringLiteral("Computers.htm"), QStringLiteral("Index.htm"), QStringLiteral("LAB-PC3.htm")}));
    // Written by hand from full.txt and Templates/Computer.htm: no value of
    // the computer's own fields is known, so their blocks go and the
    // "Bought" line keeps nothing; the processor of the [Processor] block
    // has its line.
    const QByteArray want = QByteArray(
        "<html><head><META HTTP-EQUIV=\"Content-type\" CONTENT=\"text/html; charset=UTF-8\"><title>LAB-PC3</title></head><body>\r\n"
        "<h1>LAB-PC3</h1><p>6 May 2024 </p>\r\n"
        "<!--USER_NAME_BEGIN--><p>User: Kim Bergstr\xc3\xb6m</p><!--USER_NAME_END-->\r\n"
        "\r\n"
        "\r\n"
        "<p>Bought: </p>\r\n"
        "\r\n"
        "<p>Debian GNU/Linux 12 (bookworm) SP1</p>\r\n"
        "<p>935.51 Gb / 388.00 Gb; 1920x1080, 60 Hz, True Color (32 bit); 6 May 2024 07:08:09</p>\r\n"
        "<!--PROCESSOR_BEGIN--><p>CPU: 4x Intel(R) Core(TM) i5-6500 CPU @ 3.20GHz 3192 (Serial: 0005-06E3-0000-0000-0000-0000)</p><!--PROCESSOR_END-->\r\n"
        "\r\n"
        "\r\n"
        "<!--DISKDRIVE_BEGIN--><p>Disks: Samsung SSD 860 EVO 500GB (Serial: S3Z9NB0K123456A)<br>WDC WD10EZEX-08WN4A0 (Serial: WD-WCC6Y3LKJ2KD)</p><!--DISKDRIVE_END-->\r\n"
        "<p>Printer: .</p>\r\n"
        "<ul>\r\n"
        "<li>bash</li>\r\n"
        "<li>mc</li>\r\n"
        "<li>Acme Viewer</li>\r\n"
        "</ul>\r\n"
        "</body></html>\r\n");
    const QByteArray page = testutil::readBytes(path(QStringLiteral("first/LAB-PC3.htm")));
    // The placeholder check runs before the byte comparison, so that failure gets a message of its
    // own.
    EXPECT_FALSE(QString::fromUtf8(page).contains(QRegularExpression(QStringLiteral("%[A-Za-z][A-Za-z_ ]*%"))))
        << "a placeholder left";
    EXPECT_EQ(page, want);
}

TEST_F(TextExportTest, ANameInAnotherLetterCaseIsTheSameComputerAndPage)
{
    updateWebSiteAutomatically(QStringLiteral("case"));
    // Three spellings of one name: each merge returns the record under the first spelling, WS-17.
    for (const char *name : {"WS-17", "ws-17", "Ws-17"}) {
        auto inv = std::make_unique<TInventory>();
        inv->HostName = QLatin1String(name);
        inv->UserName = QLatin1String(name);
        TInventoryData *record = InventoryMergeUnit::ProcessInventory(std::move(inv));
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->HostName(), QStringLiteral("WS-17")) << name;
    }
    // Reloading from the store files finds one record and one file for all three spellings.
    InventoryDataUnit::LoadInventoryDatas();
    EXPECT_EQ(InventoryDataUnit::InventoryDatas().Count(), 3) << "WS-1, ws-0 and WS-17";
    EXPECT_TRUE(QFileInfo::exists(storePath(QStringLiteral("WS-17"))));
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("ws-17"))));
    EXPECT_EQ(filesUnder(path(QStringLiteral("case"))),
              (QStringList{QStringLiteral("Computers.htm"), QStringLiteral("Index.htm"), QStringLiteral("WS-17.htm")}));
    // The page shows the last merge's user name, so the later merges updated the same record and
    // page.
    EXPECT_TRUE(testutil::readBytes(path(QStringLiteral("case/WS-17.htm"))).contains("User: Ws-17"));
    // The department that names it in its own case holds it.
    InventoryConfigUnit::Departments().Get(0)->Hosts << QStringLiteral("ws-17");
    EXPECT_EQ(InventoryReportsUnit::DepartmentOf(QStringLiteral("WS-17")), QStringLiteral("Office 2"));
}

TEST_F(TextExportTest, AnAutomaticUpdateThatFailsFillsTheErrorList)
{
    // No box may open without the inventory window: the failure is listed.
    EXPECT_FALSE(ExportToWebSite(path(QStringLiteral("missing/folder")), true, nullptr));
    // The folder does not exist, so the page cannot be created. Exactly one error is listed, and
    // no error box appears.
    ASSERT_EQ(ErrorList().size(), 1);
    EXPECT_TRUE(ErrorList().first().contains(QStringLiteral("Unable to create file")));
    EXPECT_TRUE(host.Calls.filter(QStringLiteral("Error:")).isEmpty());
}

} // namespace

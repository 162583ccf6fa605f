// The text, tab and web exports against files written by hand, the
// questions they ask, and the web site kept up to date by the merge.
#include "InventoryMergeUnit.h"
#include "LaunchRecorder.h"
#include "ReportTemplateUnit.h"
#include "ReportTestUtil.h"
#include "TextExportUnit.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

using namespace reporttest;
using namespace TextExportUnit;

namespace {

class TextExportTest : public ReportTest {
protected:
    // Every file under a folder, by relative name.
    static QStringList filesUnder(const QString &folder)
    {
        QStringList names;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    }
};

TEST_F(TextExportTest, TheTextFileMatchesItsGolden)
{
    EXPECT_EQ(BuildTextExport().toUtf8(), expected(QStringLiteral("export.txt")));
}

TEST_F(TextExportTest, TheTextFileIsSavedWhereThePickerSays)
{
    const QString file = path(QStringLiteral("out/inventory"));
    QDir().mkpath(path(QStringLiteral("out")));
    host.Texts.push_back(file);
    ASSERT_TRUE(ExportToTextFile());
    EXPECT_EQ(testutil::readBytes(file + QStringLiteral(".txt")), expected(QStringLiteral("export.txt")));
    EXPECT_EQ(InventoryConfigUnit::Options().TXTFile, QStringLiteral("out/inventory.txt"));
    EXPECT_EQ(host.Calls.last(), QStringLiteral("Info: Export completed successfully"));
}

// Records the file name a save picker is offered.
class TOfferRecordingHost : public TScriptedUiHost {
public:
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
        InventoryConfigUnit::Options().TXTFile = QString::fromUtf8(c.stored);
        offers.Offered.clear();
        EXPECT_FALSE(ExportToTextFile());
        ASSERT_EQ(offers.Offered.size(), 1);
        EXPECT_EQ(offers.Offered.first(), c.offered) << c.stored;
        EXPECT_EQ(InventoryConfigUnit::Options().TXTFile, QString::fromUtf8(c.stored)) << "cancelled: kept";
    }
    SetUiHost(&host);
}

TEST_F(TextExportTest, TheTabFilesMatchTheirGoldens)
{
    const QString out = path(QStringLiteral("tab/new"));
    ASSERT_TRUE(ExportToTabFiles(out));
    const QString golden = reportFixture(QStringLiteral("expected/tab"));
    ASSERT_EQ(filesUnder(out), filesUnder(golden));
    for (const QString &name : filesUnder(golden))
        EXPECT_EQ(testutil::readBytes(out + QLatin1Char('/') + name), testutil::readBytes(golden + QLatin1Char('/') + name))
            << name.toStdString();
    EXPECT_EQ(host.Calls, QStringList{QStringLiteral("Info: Export completed successfully")});
}

TEST_F(TextExportTest, ASecondTabExportAsksOnceAndNoWritesNothing)
{
    const QString out = path(QStringLiteral("tab"));
    ASSERT_TRUE(ExportToTabFiles(out));
    workstation->Inventory->UserName = QStringLiteral("changed");
    struct Case {
        bool answer;
        bool written;
    };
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
    ASSERT_TRUE(putFile(QStringLiteral("blocker"), "x"));
    EXPECT_FALSE(ExportToTabFiles(path(QStringLiteral("blocker/sub"))));
    ASSERT_EQ(ErrorList().size(), 1);
    EXPECT_TRUE(ErrorList().first().contains(QStringLiteral("Unable to create folder")));
    EXPECT_TRUE(host.Calls.filter(QStringLiteral("Info:")).isEmpty());
    EXPECT_TRUE(host.Calls.filter(QStringLiteral("Error:")).isEmpty());
}

TEST_F(TextExportTest, AJournalNameBecomesAPlainFileName)
{
    InventoryConfigUnit::Journals().Get(0)->Name = QStringLiteral("../up/\x01..");
    InventoryConfigUnit::Journals().Get(1)->Name = QStringLiteral("..");
    const QString out = path(QStringLiteral("tab"));
    ASSERT_TRUE(ExportToTabFiles(out));
    const QStringList journals = QDir(out + QStringLiteral("/Journals")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(journals, (QStringList{QStringLiteral(".._up__...txt"), QStringLiteral("Re-equipment.txt"),
                                     QStringLiteral("_.txt")}));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("up"))));
}

TEST_F(TextExportTest, TheWebSiteHasIndexComputersAndAPagePerComputer)
{
    const QString out = path(QStringLiteral("web"));
    QDir().mkpath(out);
    ASSERT_TRUE(ExportToWebSite(out, true, nullptr)) << ErrorList().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(filesUnder(out), (QStringList{QStringLiteral("Computers.htm"), QStringLiteral("Index.htm"),
                                             QStringLiteral("WS-1.htm"), QStringLiteral("ws-0.htm")}));
    EXPECT_EQ(testutil::readBytes(out + QStringLiteral("/Computers.htm")), expected(QStringLiteral("web-Computers.htm")));
    EXPECT_EQ(testutil::readBytes(out + QStringLiteral("/Index.htm")),
              "<html><head>" + ReportTemplateUnit::EncodingLine().toUtf8()
                  + "<title>Inventory</title></head>\n<body><a href=\"Computers.htm\">Computers</a></body></html>\n");
    EXPECT_EQ(testutil::readBytes(out + QStringLiteral("/WS-1.htm")), expected(QStringLiteral("computer-WS-1.htm")));
    EXPECT_EQ(testutil::readBytes(out + QStringLiteral("/ws-0.htm")), expected(QStringLiteral("computer-ws-0.htm")));
    EXPECT_TRUE(host.Calls.isEmpty());
}

// A computer name is a file name the peer chose: in the index it is one
// relative link to that computer's page, percent-encoded, never a live
// "javascript:" link nor one cut at "#", "?", a blank or a quote; the name
// is shown as it is.
TEST_F(TextExportTest, TheWebIndexLinksEveryComputerNameAsItsOwnPage)
{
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
    const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\">([^<]*)</a>"));
    for (QRegularExpressionMatchIterator it = link.globalMatch(index); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString href = m.captured(1);
        href.replace(QStringLiteral("&#37;"), QStringLiteral("%"));
        const QUrl url(href, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid()) << href.toStdString();
        EXPECT_TRUE(url.isRelative()) << href.toStdString();
        EXPECT_TRUE(url.query().isEmpty() && url.fragment().isEmpty()) << href.toStdString();
        targets << url.path();
    }
    for (const QString &name : names) {
        EXPECT_TRUE(targets.contains(name + QStringLiteral(".htm"))) << name.toStdString();
        EXPECT_TRUE(index.contains(QStringLiteral(">") + ReportTemplateUnit::HtmlValue(name) + QStringLiteral("</a>")))
            << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(out + QLatin1Char('/') + name + QStringLiteral(".htm"))) << name.toStdString();
    }
    EXPECT_FALSE(index.contains(QStringLiteral("href=\"javascript:")));
}

TEST_F(TextExportTest, TheWebExportAsksForItsFolderAndOpensTheIndex)
{
    launchtest::Recorder recorder;
    const QString out = path(QStringLiteral("site"));
    QDir().mkpath(out);
    host.Texts.push_back(out);
    ASSERT_TRUE(RunWebExport());
    EXPECT_EQ(InventoryConfigUnit::Options().WebFolder, QStringLiteral("site"));
    const auto calls = recorder.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{out + QStringLiteral("/Index.htm")});
}

TEST_F(TextExportTest, TheMergeKeepsTheWebSiteUpToDate)
{
    const QString out = path(QStringLiteral("auto"));
    QDir().mkpath(out);
    InventoryConfigUnit::Options().bWebSite = true;
    InventoryConfigUnit::Options().WebFolder = QStringLiteral("auto");
    InventoryMergeUnit::SetWebSiteExporter([](const QString &folder, bool isNew, TInventoryData &record) {
        ExportToWebSite(folder, isNew, &record);
    });
    struct Case {
        const char *host;
        QStringList files;
    };
    // A new computer rewrites the index pages; a known one only its page.
    const Case cases[] = {
        {"NEW-1", {QStringLiteral("Computers.htm"), QStringLiteral("Index.htm"), QStringLiteral("NEW-1.htm")}},
        {"NEW-1", {QStringLiteral("NEW-1.htm")}},
    };
    for (const Case &c : cases) {
        for (const QString &f : QDir(out).entryList(QDir::Files))
            QFile::remove(out + QLatin1Char('/') + f);
        auto inv = std::make_unique<TInventory>();
        inv->HostName = QLatin1String(c.host);
        ASSERT_NE(InventoryMergeUnit::ProcessInventory(std::move(inv)), nullptr);
        EXPECT_EQ(filesUnder(out), c.files);
    }
    InventoryMergeUnit::SetWebSiteExporter({});
    EXPECT_TRUE(host.Calls.isEmpty());
}

TEST_F(TextExportTest, AnAutomaticUpdateThatFailsFillsTheErrorList)
{
    // No box may open without the inventory window: the failure is listed.
    EXPECT_FALSE(ExportToWebSite(path(QStringLiteral("missing/folder")), true, nullptr));
    ASSERT_EQ(ErrorList().size(), 1);
    EXPECT_TRUE(ErrorList().first().contains(QStringLiteral("Unable to create file")));
    EXPECT_TRUE(host.Calls.filter(QStringLiteral("Error:")).isEmpty());
}

} // namespace

// The templates shipped in resources/Templates: each holds the markers its
// report needs, and a filled report leaves none of their placeholders.
#include "InventoryReportsUnit.h"
#include "ReportTemplateUnit.h"
#include "ReportTestUtil.h"
#include "TextExportUnit.h"

#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QStandardPaths>

using namespace reporttest;
using namespace InventoryReportsUnit;

namespace {

// Runs the report fixture against the templates shipped in the source tree rather than the test
// fixtures, so any change to a shipped template is checked here.
class ShippedTemplatesTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // The fixture templates copied by ReportTest::SetUp are deleted first, leaving only the
        // shipped files.
        QDir(path(QStringLiteral("Templates"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("Templates")));
        // QUORVEL_SOURCE_DIR is a string literal joined with the rest at compile time, pointing
        // into the source tree's resources.
        const QDir shipped(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Templates"));
        for (const QString &f : shipped.entryList(QDir::Files)) {
            QFile::remove(path(QStringLiteral("Templates/") + f));
            ASSERT_TRUE(QFile::copy(shipped.filePath(f), path(QStringLiteral("Templates/") + f))) << f.toStdString();
        }
    }

    // A placeholder left in a page: "%" + a name + "%". Values never carry
    // one (theirs are references), so any left came from the template.
    static QString leftover(const QString &page)
    {
        // Matches a percent sign, a letter, then letters, digits, underscores or blanks, and a
        // closing percent sign. "%Serial Number%" matches, while "50%&" does not. Only the first
        // match is returned, and it is empty when there is none.
        static const QRegularExpression re(QStringLiteral("%[A-Za-z][A-Za-z0-9_ ]*%"));
        return re.match(page).captured(0);
    }
};

TEST_F(ShippedTemplatesTest, EveryReportIsFilledCompletely)
{
    struct Case {
        const char *name;
        // Each builder writes the finished page into its argument and returns false on failure;
        // the case name labels any failure.
        std::function<bool(QString &)> build;
    };
    const Case cases[] = {
        {"software owners", [](QString &t) { return BuildReport(false, nullptr, true, false, t); }},
        {"hardware", [](QString &t) {
             return BuildReport(true, DeviceClassUnit::FindDeviceClass(QStringLiteral("Net")), true, false, t);
         }},
        {"general list", [](QString &t) { return BuildMiscReport(mkGeneral, QStringLiteral("General"), t); }},
        {"computer WS-1", [this](QString &t) {
             return BuildComputerReport(*workstation, path(QStringLiteral("Templates/Computer.htm")), t);
         }},
        {"computer ws-0", [this](QString &t) {
             return BuildComputerReport(*hostile, path(QStringLiteral("Templates/Computer.htm")), t);
         }},
    };
    // Every report must build, keep no placeholder, contain the encoding line, drop the
    // INSERT_HERE marker, and show no raw "<script>" from ws-0's software name.
    for (const Case &c : cases) {
        QString page;
        ASSERT_TRUE(c.build(page)) << c.name << ": " << ErrorList().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(leftover(page), QString()) << c.name;
        EXPECT_TRUE(page.contains(ReportTemplateUnit::EncodingLine())) << c.name;
        EXPECT_FALSE(page.contains(QStringLiteral("<!--INSERT_HERE-->"))) << c.name;
        EXPECT_FALSE(page.contains(QStringLiteral("<script>"))) << c.name;
    }
}

TEST_F(ShippedTemplatesTest, TheWebSiteIsFilledCompletely)
{
    const QString out = path(QStringLiteral("site"));
    // The output folder is made first; the export writes into an existing folder.
    QDir().mkpath(out);
    ASSERT_TRUE(TextExportUnit::ExportToWebSite(out, true, nullptr)) << ErrorList().join(QLatin1Char('|')).toStdString();
    for (const char *f : {"Index.htm", "Computers.htm", "WS-1.htm", "ws-0.htm"}) {
        const QString page = QString::fromUtf8(testutil::readBytes(out + QLatin1Char('/') + QLatin1String(f)));
        ASSERT_FALSE(page.isEmpty()) << f;
        EXPECT_EQ(leftover(page), QString()) << f;
    }
    const QString index = QString::fromUtf8(testutil::readBytes(out + QStringLiteral("/Computers.htm")));
    // The lab department matches no computer, yet it still gets a heading with its ampersand and
    // angle brackets escaped.
    EXPECT_TRUE(index.contains(QStringLiteral("<h2>Empty &amp; &lt;Lab&gt;</h2>")));
    EXPECT_TRUE(index.contains(QStringLiteral("<a href=\"WS-1.htm\">WS-1</a>")));
}

TEST_F(ShippedTemplatesTest, TheIndexLinksNamesThatAreNotPlainURLs)
{
    // Characters a URL gives a meaning of its own, and one beyond ASCII.
    const QString name = QStringLiteral("lab #2?50%&\u00e9");
    auto inv = std::make_unique<TInventory>();
    // The host name becomes the file name of the computer's page.
    inv->HostName = name;
    addRecord(std::move(inv));
    const QString out = path(QStringLiteral("site"));
    QDir().mkpath(out);
    ASSERT_TRUE(TextExportUnit::ExportToWebSite(out, true, nullptr)) << ErrorList().join(QLatin1Char('|')).toStdString();
    // The page file keeps the name unchanged, plus .htm.
    ASSERT_TRUE(QFileInfo::exists(out + QLatin1Char('/') + name + QStringLiteral(".htm")));
    const QString index = QString::fromUtf8(testutil::readBytes(out + QStringLiteral("/Computers.htm")));
    // In the href, the blank, #, ?, % and & are percent-encoded, and é is written as its UTF-8
    // bytes C3 A9. In the link text, the percent sign appears as &#37; and the ampersand as &amp;.
    EXPECT_TRUE(index.contains(QStringLiteral("<a href=\"lab%20%232%3F50%25%26%C3%A9.htm\">lab #2?50&#37;&amp;\u00e9</a>")))
        << index.toStdString();
    // The link, resolved as a browser does, names the file written.
    const QUrl base = QUrl::fromLocalFile(out + QStringLiteral("/Computers.htm"));
    // Resolving the href against a file URL of the index decodes it back to the path of the file
    // that was written.
    EXPECT_EQ(base.resolved(QUrl(QStringLiteral("lab%20%232%3F50%25%26%C3%A9.htm"))).toLocalFile(),
              out + QLatin1Char('/') + name + QStringLiteral(".htm"));
}

// What tidy finds wrong in a page: its warnings and errors, empty when it
// finds nothing.
QString tidyFindings(const QString &file)
{
    QProcess p;
    // -errors prints only warnings and errors, and -quiet drops the summary. Both streams are read
    // because findings may go to either one.
    p.start(QStringLiteral("tidy"), {QStringLiteral("-errors"), QStringLiteral("-quiet"), file});
    if (!p.waitForFinished(30000))
        return QStringLiteral("tidy did not finish");
    const QString out = QString::fromUtf8(p.readAllStandardError()) + QString::fromUtf8(p.readAllStandardOutput());
    // Returns an empty string only when tidy exits 0 and prints nothing; otherwise it returns the
    // findings, or a note that tidy timed out.
    return p.exitCode() == 0 && out.trimmed().isEmpty() ? QString() : out;
}

TEST_F(ShippedTemplatesTest, ReportsAndWebPagesPassTidy)
{
    // This check needs the tidy executable on the search path.
    if (QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty())
        SKIP_OR_FAIL_IN_CI("tidy is not installed");
    // The site goes under site/ and the reports go in the program folder's root, so one list of
    // path() names covers both.
    const QString out = path(QStringLiteral("site"));
    QDir().mkpath(out);
    ASSERT_TRUE(TextExportUnit::ExportToWebSite(out, true, nullptr)) << ErrorList().join(QLatin1Char('|')).toStdString();
    struct Report {
        const char *file;
        std::function<bool(QString &)> build;
    };
    const Report reports[] = {
        {"general.htm", [](QString &t) { return BuildMiscReport(mkGeneral, QStringLiteral("General & <Co>"), t); }},
        {"performance.htm", [](QString &t) { return BuildMiscReport(mkPerformance, QStringLiteral("Performance"), t); }},
        {"owners.htm", [](QString &t) { return BuildReport(false, nullptr, true, false, t); }},
        {"processors.htm", [](QString &t) {
             return BuildReport(true, DeviceClassUnit::FindDeviceClass(QStringLiteral("Processor")), true, false, t);
         }},
    };
    for (const Report &r : reports) {
        QString page;
        ASSERT_TRUE(r.build(page)) << r.file;
        ASSERT_TRUE(putFile(QLatin1String(r.file), page.toUtf8()));
    }
    // Four reports and four site pages must each make tidy print nothing.
    for (const char *f : {"general.htm", "performance.htm", "owners.htm", "processors.htm", "site/Index.htm",
                          "site/Computers.htm", "site/WS-1.htm", "site/ws-0.htm"})
        EXPECT_EQ(tidyFindings(path(QLatin1String(f))), QString()) << f;
}

TEST_F(ShippedTemplatesTest, TheMenuOffersTheComputerTemplates)
{
    // The menu offers exactly these two relative template names, in this order.
    EXPECT_EQ(ComputerReportTemplates(), (QStringList{QStringLiteral("Templates/Computer Sheet.ott"),
                                                      QStringLiteral("Templates/Computer.htm")}));
}

} // namespace

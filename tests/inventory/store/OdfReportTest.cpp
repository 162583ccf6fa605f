// Word-processor reports: ODF templates built here with libzip, their
// bookmarks filled and hardware rows added, the archive's layout, failures,
// and a real word processor opening the result when one is installed.
#include "InventoryReportsUnit.h"
#include "LaunchRecorder.h"
#include "OdfReportUnit.h"
#include "ReportTestUtil.h"

#include "SysUnit.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zip.h>

using namespace reporttest;
using namespace OdfReportUnit;

namespace {

// The office, text and table namespace declarations here are what the filler must keep on the root
// element. content() puts each case's body between kHead and kTail, so a case only writes the
// markup inside office:text.
const char *const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.2\">"
    "<office:body><office:text>";
const char *const kTail = "</office:text></office:body></office:document-content>";

QByteArray content(const char *body) { return QByteArray(kHead) + body + kTail; }

// These are three bookmark forms. HOST_NAME is a point bookmark. Serial_Number is a range whose
// old content, "old" plus a span, must be replaced. NOT_FILLED is one that sampleContent maps to
// an empty string, so it must stay bare.
const char *const kFields =
    "<text:p>Host: <text:bookmark text:name=\"HOST_NAME\"/>.</text:p>"
    "<text:p>Serial: <text:bookmark-start text:name=\"Serial_Number\"/>old<text:span>er</text:span>"
    "<text:bookmark-end text:name=\"Serial_Number\"/>!</text:p>"
    "<text:p>Missing: <text:bookmark text:name=\"NOT_FILLED\"/></text:p>";

const char *const kCell = "<table:table-cell><text:p>";
const char *const kCellEnd = "</text:p></table:table-cell>";

// This is a two-column table with one pattern row. With withValue false the second cell holds no
// bookmark, so the filler can only write captions.
QByteArray hardwareTable(bool withValue)
{
    return QByteArray("<table:table table:name=\"HW\"><table:table-column/><table:table-column/>"
                      "<table:table-row>")
           + kCell + "<text:bookmark text:name=\"HARDWARE_NAME\"/>" + kCellEnd + kCell
           + (withValue ? "<text:bookmark text:name=\"HARDWARE_VALUE\"/>" : "") + kCellEnd
           + "</table:table-row></table:table>";
}

// An .ott archive: mimetype, content and a manifest, made the way an office
// suite stores them.
QByteArray makeOtt(const QByteArray &contentXml)
{
    // The buffer source starts empty and receives the archive when zip_close writes it.
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t *z = zip_open_from_source(buffer, ZIP_TRUNCATE, &ze);
    // zip_close frees the archive and drops its reference to the buffer. The extra reference taken
    // here keeps the buffer alive so the written bytes can still be read below.
    zip_source_keep(buffer);
    const QByteArray mime = "application/vnd.oasis.opendocument.text-template";
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" + mime + "\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    // Deliberately not first: the filler must put it first.
    const std::pair<const char *, const QByteArray *> entries[] = {
        {"content.xml", &contentXml}, {"mimetype", &mime}, {"META-INF/manifest.xml", &manifest}};
    for (const auto &[name, data] : entries) {
        zip_source_t *s = zip_source_buffer(z, data->constData(), zip_uint64_t(data->size()), 0);
        zip_file_add(z, name, s, 0);
    }
    zip_close(z);
    // The buffer is opened for reading, sought to the end to learn the archive's size, and
    // rewound. The whole archive is then read into bytes, and freeing the source drops the
    // reference kept above.
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    zip_source_read(buffer, bytes.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

// The names and data of an archive's entries, in archive order.
std::vector<std::pair<QString, QByteArray>> unzip(const QByteArray &bytes)
{
    std::vector<std::pair<QString, QByteArray>> out;
    zip_error_t ze;
    zip_error_init(&ze);
    // The source reads the caller's bytes in place. When they are not a zip, for example empty or
    // HTML, no entries are read and the result is empty.
    zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    zip_t *z = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!z)
        return out;
    // Index order follows the archive's central directory, which is the order the tests compare.
    // st.size is the uncompressed size, so data holds the decompressed entry.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out.emplace_back(QString::fromUtf8(st.name), data);
    }
    // zip_discard closes a read-only archive without writing anything back.
    zip_discard(z);
    return out;
}

// QXmlStreamReader stops at its first error, which sets atEnd, so the loop always ends. On success
// errorString is empty.
bool wellFormed(const QByteArray &xml, QString &error)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    error = r.errorString();
    return !r.hasError();
}

TOdfContent sampleContent()
{
    TOdfContent c;
    // The HOST_NAME value packs a doubled space, a tab, CRLF, a 0x01 control byte and markup
    // characters into one string. The literal is split after \x01 because a following "e" is a hex
    // digit and would otherwise be read as part of the escape.
    c.Fields = {{QStringLiteral("HOST_NAME"), QStringLiteral("a  b\tc\r\nd\x01" "e<f>&")},
                {QStringLiteral("Serial_Number"), QStringLiteral("SN 7")},
                {QStringLiteral("NOT_FILLED"), QString()}};
    // Keyboards has an empty value and is expected to produce no row. " sda" has a leading space,
    // expected as <text:s/>sda. "eth0\r\neth1" becomes one line break.
    c.HardwareRows = {{QStringLiteral("Memory"), QStringLiteral("8192 Mb")},
                      {QStringLiteral("Keyboards"), QString()},
                      {QStringLiteral("Network adapters"), QStringLiteral("eth0\r\neth1")},
                      {QStringLiteral("Disk drives"), QStringLiteral(" sda")}};
    return c;
}

// This is the filled row a case expects: a caption cell, then a value cell, both without
// bookmarks.
QByteArray row(const char *caption, const char *value)
{
    return QByteArray("<table:table-row>") + kCell + caption + kCellEnd + kCell + value + kCellEnd
           + "</table:table-row>";
}

TEST(OdfContentTest, BookmarksAndHardwareRowsTable)
{
    const QByteArray patternRow = QByteArray("<table:table-row>") + kCell
                                  + "<text:bookmark text:name=\"HARDWARE_NAME\"/>" + kCellEnd + kCell
                                  + "<text:bookmark text:name=\"HARDWARE_VALUE\"/>" + kCellEnd + "</table:table-row>";
    // contains and lacks are substrings checked against the output. rows is the exact number of
    // "<table:table-row>" occurrences, so rows carrying attributes would not be counted.
    struct Case {
        const char *name;
        QByteArray body;
        QList<QByteArray> contains;
        QList<QByteArray> lacks;
        int rows;
    };
    // An outer table whose only cell holds the hardware table. After filling, the outer row plus
    // three copies gives the 4 rows expected in the fifth case.
    const QByteArray nested = QByteArray("<table:table table:name=\"Outer\"><table:table-column/><table:table-row>")
                              + "<table:table-cell>" + hardwareTable(true) + "</table:table-cell></table:table-row>"
                              + "</table:table>";
    // Worked example from case one: "a  b" becomes a<text:s text:c="2"/>b, the tab becomes
    // <text:tab/>, CRLF becomes one <text:line-break/>, 0x01 is dropped, and <, >, & are escaped.
    // The range's old content and span disappear.
    const Case cases[] = {
        {"point and range bookmarks; text never markup",
         kFields,
         {"Host: <text:bookmark text:name=\"HOST_NAME\"/>a<text:s text:c=\"2\"/>b<text:tab/>c<text:line-break/>de&lt;f&gt;&amp;.</text:p>",
          "Serial: <text:bookmark-start text:name=\"Serial_Number\"/>SN 7<text:bookmark-end text:name=\"Serial_Number\"/>!</text:p>",
          "Missing: <text:bookmark text:name=\"NOT_FILLED\"/></text:p>"},
         {"old", "<text:span>", "\x01"},
         0},
        {"three classes give three rows in place of the bookmark row, in order",
         hardwareTable(true),
         {row("Memory", "8192 Mb") + row("Network adapters", "eth0<text:line-break/>eth1")
          + row("Disk drives", "<text:s/>sda") + "</table:table>"},
         {"Keyboards", patternRow, "HARDWARE_NAME"},
         3},
        {"without HARDWARE_VALUE only the captions",
         hardwareTable(false),
         {row("Memory", "") .replace("<text:p></text:p>", "<text:p/>")},
         {"8192 Mb", "eth0", "HARDWARE_NAME"},
         3},
        {"a range bookmark in the pattern row has its content replaced in the copies",
         QByteArray("<table:table><table:table-row>") + kCell + "<text:bookmark text:name=\"HARDWARE_NAME\"/>" + kCellEnd
             + kCell + "<text:bookmark-start text:name=\"HARDWARE_VALUE\"/>none<text:bookmark-end text:name=\"HARDWARE_VALUE\"/>"
             + kCellEnd + "</table:table-row></table:table>",
         {row("Memory", "8192 Mb")},
         {"8192 Mbnone", "HARDWARE_VALUE", ">none<"},
         3},
        {"a hardware table inside another table's cell: only its own row is copied",
         nested,
         {row("Memory", "8192 Mb")},
         {"HARDWARE_NAME"},
         4},
        {"a range ending in another paragraph replaces only the rest of its own",
         "<text:p>A<text:bookmark-start text:name=\"Serial_Number\"/>x<text:span>y</text:span></text:p>"
         "<text:p>z<text:bookmark-end text:name=\"Serial_Number\"/>w</text:p>",
         {"<text:p>A<text:bookmark-start text:name=\"Serial_Number\"/>SN 7</text:p>",
          "<text:p>z<text:bookmark-end text:name=\"Serial_Number\"/>w</text:p>"},
         {">x<", ">y<"},
         0},
    };
    for (const Case &c : cases) {
        QByteArray out;
        QString error;
        ASSERT_TRUE(FillContentXml(content(c.body), sampleContent(), out, error)) << c.name << ": " << error.toStdString();
        ASSERT_TRUE(wellFormed(out, error)) << c.name << ": " << error.toStdString() << "\n" << out.toStdString();
        for (const QByteArray &s : c.contains)
            EXPECT_TRUE(out.contains(s)) << c.name << "\nwanted: " << s.toStdString() << "\nin: " << out.toStdString();
        for (const QByteArray &s : c.lacks)
            EXPECT_FALSE(out.contains(s)) << c.name << ": " << s.toStdString();
        // The Keyboards row with an empty value is skipped, leaving Memory, Network adapters and
        // Disk drives: three rows where the single pattern row stood.
        EXPECT_EQ(int(out.count("<table:table-row>")), c.rows) << c.name;
        // The root keeps its namespace prefixes.
        EXPECT_TRUE(out.contains("<office:document-content xmlns:office=")) << c.name;
    }
}

// An unclosed paragraph must fail, with a message and with out left empty rather than partly
// written.
TEST(OdfContentTest, BrokenXmlIsRefused)
{
    QByteArray out;
    QString error;
    EXPECT_FALSE(FillContentXml(content("<text:p>open"), sampleContent(), out, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(out.isEmpty());
}

TEST(OdfDocumentTest, MimetypeComesFirstAndStoredTheRestIsCopied)
{
    // makeOtt writes content.xml before mimetype. The filled document is expected to reorder them.
    const QByteArray ott = makeOtt(content(kFields));
    QByteArray doc;
    QString error;
    ASSERT_TRUE(FillDocument(ott, sampleContent(), doc, error)) << error.toStdString();
    // The first local header: signature, method 0 (stored), no extra field,
    // the name "mimetype" and then its bytes.
    ASSERT_GT(doc.size(), 38 + 46);
    // These are offsets in a ZIP local file header. Bytes 8–9 are the compression method,
    // little-endian, where 0 means stored. Bytes 28–29 are the extra-field length. The name starts
    // at 30, so the 8-byte "mimetype" puts its uncompressed data at 38.
    EXPECT_EQ(doc.left(4), QByteArray("PK\x03\x04", 4));
    EXPECT_EQ(quint8(doc[8]) | quint8(doc[9]) << 8, 0);
    EXPECT_EQ(quint8(doc[28]) | quint8(doc[29]) << 8, 0);
    EXPECT_EQ(doc.mid(30, 8), QByteArray("mimetype"));
    EXPECT_EQ(doc.mid(38, 48), QByteArray("application/vnd.oasis.opendocument.text-template"));
    const auto entries = unzip(doc);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, QStringLiteral("mimetype"));
    EXPECT_EQ(entries[1].first, QStringLiteral("content.xml"));
    EXPECT_TRUE(entries[1].second.contains("SN 7"));
    EXPECT_EQ(entries[2].first, QStringLiteral("META-INF/manifest.xml"));
    // The manifest must be copied byte for byte, unlike content.xml, which is rewritten.
    EXPECT_EQ(entries[2].second, unzip(ott)[2].second);
}

TEST(OdfDocumentTest, WhatIsNoDocumentIsRefused)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The replace changes the entry's name wherever it appears in the raw bytes. It keeps the same
    // length, so offsets still match, but no entry is called content.xml. "bad XML" has mismatched
    // tags.
    const Case cases[] = {
        {"not a zip", "<html>not a document</html>"},
        {"empty", QByteArray()},
        {"a zip without content.xml", makeOtt("x").replace("content.xml", "content.xmX")},
        {"bad XML", makeOtt("<a><b></a>")},
    };
    for (const Case &c : cases) {
        QByteArray doc;
        QString error;
        EXPECT_FALSE(FillDocument(c.bytes, sampleContent(), doc, error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

// putFile, path and workstation used below come from ReportTest.
class OdfReportTest : public ReportTest {};

TEST_F(OdfReportTest, TheComputerReportFillsTheRecordsBookmarks)
{
    const QByteArray body = QByteArray(
                                "<text:p><text:bookmark text:name=\"HOST_NAME\"/>|<text:bookmark text:name=\"USER\"/>|"
                                "<text:bookmark text:name=\"Serial_Number\"/>|<text:bookmark text:name=\"Additional_Information\"/>|"
                                "<text:bookmark text:name=\"DEPARTMENT\"/></text:p>")
                            + hardwareTable(true) + "<text:p><text:bookmark text:name=\"SOFTWARE\"/></text:p>";
    ASSERT_TRUE(putFile(QStringLiteral("Templates/Sheet.ott"), makeOtt(content(body))));
    const QString out = path(QStringLiteral("reports/Report.ott"));
    // The values checked below, such as WS-1, kim, SN-1 and Office 2, are those of the fixture's
    // workstation record.
    ASSERT_TRUE(FillTemplate(path(QStringLiteral("Templates/Sheet.ott")), out, *workstation));
    const auto entries = unzip(testutil::readBytes(out));
    ASSERT_EQ(entries.size(), 3u);
    const QByteArray xml = entries[1].second;
    // User-defined fields are plain text and a file is its address.
    EXPECT_TRUE(xml.contains("HOST_NAME\"/>WS-1|")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("USER\"/>kim|"));
    EXPECT_TRUE(xml.contains("Serial_Number\"/>SN-1|"));
    // The file is turned into a file URL with space, < and > percent-encoded, and the & that
    // remains is then XML-escaped as &amp;.
    EXPECT_TRUE(xml.contains("Additional_Information\"/>file:///srv/docs/WS%201%20%3Ca%3E&amp;.pdf|"));
    // A single space may be written either as <text:s/> or as a literal space, so both forms are
    // accepted.
    EXPECT_TRUE(xml.contains("DEPARTMENT\"/>Office<text:s/>2") || xml.contains("DEPARTMENT\"/>Office 2"));
    // The processor of the [Processor] block has its row like any device,
    // and the pattern row is gone.
    EXPECT_TRUE(xml.contains(row("Processors", "Core i5 2400") + row("Memory", "8192 Mb")
                             + row("Network adapters", "Intel I219-LM") + "</table:table>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("SOFTWARE\"/>bash<text:line-break/>mc</text:p>"));
    EXPECT_EQ(int(xml.count("<table:table-row>")), 3);
}

TEST_F(OdfReportTest, TheWordProcessorReportIsWrittenPrivatelyAndOpened)
{
    // The recorder captures launches the report code requests, so no real application is opened.
    launchtest::Recorder recorder;
    ASSERT_TRUE(putFile(QStringLiteral("Templates/Sheet.ott"), makeOtt(content(kFields))));
    QString text;
    ASSERT_TRUE(InventoryReportsUnit::GenerateComputerReport(*workstation, QStringLiteral("Templates/Sheet.ott"), true,
                                                             text, false));
    // When the word-processor report is produced, the text output is expected to stay empty.
    EXPECT_TRUE(text.isEmpty());
    const QString doc = DocumentFileName();
    // The filled document must land in the same directory as the report file.
    EXPECT_EQ(QFileInfo(doc).absolutePath(), QFileInfo(GetReportFileName()).absolutePath());
    EXPECT_TRUE(unzip(testutil::readBytes(doc))[1].second.contains("HOST_NAME\"/>WS-1."));
    // waitCalls waits for the launch. Exactly one is expected, with the document path as its only
    // argument.
    const auto calls = recorder.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{doc});
}

TEST_F(OdfReportTest, AnUnusableTemplateIsReportedThroughTheErrorList)
{
    ASSERT_TRUE(putFile(QStringLiteral("Templates/Bad.ott"), "not a zip"));
    struct Case {
        const char *templateName;
        const char *message;
    };
    // A non-zip file and a missing file must both produce the same single message.
    const Case cases[] = {{"Templates/Bad.ott", "Unable to open template file"},
                          {"Templates/Missing.ott", "Unable to open template file"}};
    for (const Case &c : cases) {
        // The error list is reset for each case, so the count of 1 refers to that case alone.
        ErrorsUnit::Init();
        EXPECT_FALSE(FillTemplate(path(QLatin1String(c.templateName)), path(QStringLiteral("r.ott")), *workstation));
        ASSERT_EQ(ErrorList().size(), 1) << c.templateName;
        EXPECT_TRUE(ErrorList().first().contains(QLatin1String(c.message))) << ErrorList().first().toStdString();
        // A failed fill must leave no output file behind.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("r.ott"))));
    }
}

// The shipped template filled for a record opens in a real word processor:
// converted to PDF, its text holds the values.
TEST_F(OdfReportTest, TheShippedTemplateOpensInAWordProcessor)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // SKIP_OR_FAIL_IN_CI skips when soffice or pdftotext is absent.
    if (soffice.isEmpty() || pdftotext.isEmpty())
        SKIP_OR_FAIL_IN_CI("no headless word processor (soffice) or pdftotext installed");
    const QString shipped = QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Templates/Computer Sheet.ott");
    const QString doc = path(QStringLiteral("out/Report.ott"));
    ASSERT_TRUE(FillTemplate(shipped, doc, *workstation)) << ErrorList().join(QLatin1Char('|')).toStdString();
    // A throwaway user installation keeps the headless conversion from using, or waiting on, an
    // existing profile.
    QTemporaryDir profile;
    QProcess p;
    p.setProgram(soffice);
    p.setArguments({QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                    QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                    path(QStringLiteral("out")), doc});
    p.start();
    // Conversion can be slow on a cold start, so up to 180 seconds are allowed.
    ASSERT_TRUE(p.waitForFinished(180000)) << "soffice did not finish";
    const QString pdf = path(QStringLiteral("out/Report.pdf"));
    // If no PDF appears, soffice's stderr and stdout are printed to show why.
    ASSERT_TRUE(QFileInfo::exists(pdf)) << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
    QProcess t;
    // Passing "-" makes pdftotext write the extracted text to standard output.
    t.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(t.waitForFinished(60000));
    const QString text = QString::fromUtf8(t.readAllStandardOutput());
    // These strings cover the record's fields, a hardware caption and its values, the software
    // list, and other hardware values. All must survive a real office suite's rendering.
    for (const char *s : {"WS-1", "SN-1", "Office 2", "8192 Mb", "Intel I219-LM", "Network adapters", "bash", "mc",
                          "500.00 Gb", "1920x1080"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << "\n" << text.toStdString();
}

} // namespace

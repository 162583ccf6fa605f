/*
 * Fills an ODF template in memory. readEntries unpacks every zip entry into a list, FillContentXml
 * streams content.xml token by token through readToken into a TContentFiller, and writeEntries
 * packs the list into a byte array again. The filler holds back each table row until its end tag,
 * so that a pattern row can be recognised and replaced by copies. It passes every other token to
 * output, which writes it and queues field text after a bookmark's start tag. Names are matched by
 * namespace URI, and new elements reuse the bookmark's own prefix, so a template may use any
 * prefix for the text and table namespaces.
 */
#include "OdfReportUnit.h"

#include "FmtUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryReportsUnit.h"
#include "LanguageUnit.h"
#include "MyFileUnit.h"
#include "ReportTemplateUnit.h"
#include "SysUnit.h"

#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>

#include <list>
#include <map>

namespace OdfReportUnit {

namespace {

const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");

// A reader token with its strings copied out, so that the tokens of a held-back row stay usable
// after the reader has moved on and can be replayed through write.
struct TToken {
    QXmlStreamReader::TokenType Type = QXmlStreamReader::NoToken;
    QString NamespaceUri;
    QString Name;
    QString QualifiedName;
    QXmlStreamNamespaceDeclarations Namespaces;
    QXmlStreamAttributes Attributes;
    // Characters, comment, DTD; a processing instruction's data.
    QString Text;
    // Set when the characters came from a CDATA section, so that write puts them back as CDATA.
    bool CData = false;
};

// Compares the namespace URI and the local name only, so a token of any type with a matching name
// passes; callers that need a start or an end tag check Type themselves.
bool isElement(const TToken &t, const QString &ns, const char *name)
{
    return t.NamespaceUri == ns && t.Name == QLatin1String(name);
}

// True for both the start tag and the end tag of a row; Feed and expandRow tell them apart by
// Type.
bool isRow(const TToken &t) { return isElement(t, kTableNs, "table-row"); }

enum class TMark { None, Point, Start, End };

// Only start tags count. The end tag of a bookmark element gives None, which hardwareCopy relies
// on when it steps over that end tag.
TMark bookmarkKind(const TToken &t)
{
    if (t.Type != QXmlStreamReader::StartElement || t.NamespaceUri != kTextNs)
        return TMark::None;
    if (t.Name == QLatin1String("bookmark"))
        return TMark::Point;
    if (t.Name == QLatin1String("bookmark-start"))
        return TMark::Start;
    if (t.Name == QLatin1String("bookmark-end"))
        return TMark::End;
    return TMark::None;
}

QString bookmarkName(const TToken &t) { return t.Attributes.value(kTextNs, QStringLiteral("name")).toString(); }

// The qualified name's prefix with its colon, e.g. "text:bookmark" gives "text:", or empty for an
// unprefixed name. Generated elements use it because write emits qualified names as given and
// declares no namespaces of its own.
QString prefixOf(const TToken &t)
{
    const qsizetype colon = t.QualifiedName.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : t.QualifiedName.left(colon + 1);
}

// Appends an empty text-namespace element as a start and an end token; count, when given, becomes
// the "c" attribute with the same prefix, e.g. prefix "text:", name "s" and count "3" give <text:s
// text:c="3"/>.
void addEmpty(std::vector<TToken> &out, const QString &prefix, const char *name, const QString &count = QString())
{
    TToken start;
    start.Type = QXmlStreamReader::StartElement;
    start.NamespaceUri = kTextNs;
    start.Name = QLatin1String(name);
    start.QualifiedName = prefix + start.Name;
    if (!count.isEmpty())
        start.Attributes.append(prefix + QStringLiteral("c"), count);
    // The end token keeps the names so that isRow and the filler can still classify it; only the
    // attributes are dropped.
    TToken end = start;
    end.Type = QXmlStreamReader::EndElement;
    end.Attributes.clear();
    out.push_back(start);
    out.push_back(end);
}

// A value as paragraph content: text only, never markup.
std::vector<TToken> textTokens(const QString &prefix, const QString &value)
{
    std::vector<TToken> out;
    QString run;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        TToken t;
        t.Type = QXmlStreamReader::Characters;
        t.Text = run;
        out.push_back(t);
        run.clear();
    };
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = value.at(i);
        const char16_t u = c.unicode();
        // Example: "a  b" gives "a", <s c="2"/>, "b"; "a b" stays one text run; a lone leading or
        // trailing blank becomes <s/> with no count, since one blank is the element's default.
        if (u == ' ') {
            qsizetype j = i;
            while (j < n && value.at(j) == QLatin1Char(' '))
                ++j;
            const qsizetype blanks = j - i;
            // The reader collapses blanks and drops them at a paragraph's
            // ends: only a single blank between other characters stays one.
            if (blanks == 1 && i > 0 && j < n) {
                run += c;
            } else {
                flush();
                addEmpty(out, prefix, "s", blanks > 1 ? QString::number(blanks) : QString());
            }
            i = j;
            continue;
        }
        ++i;
        if (u == '\n') {
            flush();
            addEmpty(out, prefix, "line-break");
        } else if (u == '\t') {
            flush();
            addEmpty(out, prefix, "tab");
        } else if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) {
            // CR and controls XML cannot hold.
        } else if (c.isHighSurrogate() && i < n && value.at(i).isLowSurrogate()) {
            run += c;
            run += value.at(i++);
        } else if (!c.isSurrogate()) {
            run += c;
        }
    }
    flush();
    return out;
}

// Receives the token stream through Feed and writes the filled document through the shared writer.
// fields_ is fixed at construction, while rows_, the pending value and the skip state change as
// tokens arrive.
class TContentFiller {
public:
    TContentFiller(const TOdfContent &content, QXmlStreamWriter &writer) : content_(content), writer_(writer)
    {
        // The first non-empty value for a name wins, e.g. ("A",""), ("A","x"), ("A","y") keeps
        // "x". A name with only empty values is absent, so its bookmark keeps whatever the
        // template has.
        for (const auto &[name, value] : content.Fields)
            if (!value.isEmpty() && !fields_.count(name))
                fields_[name] = value;
    }

    // Each row start opens a buffer on the stack before the start tag itself is stored in it;
    // tokens go to the innermost open row, or straight to output outside any row.
    void Feed(const TToken &t)
    {
        if (t.Type == QXmlStreamReader::StartElement && isRow(t))
            rows_.emplace_back();
        if (rows_.empty()) {
            output(t);
            return;
        }
        rows_.back().push_back(t);
        // When a row closes, its expanded tokens go into the enclosing row's buffer, so that the
        // outer row is examined with its inner rows already expanded, or to output when no row is
        // open.
        if (t.Type == QXmlStreamReader::EndElement && isRow(t)) {
            std::vector<TToken> row = std::move(rows_.back());
            rows_.pop_back();
            for (const TToken &done : expandRow(row)) {
                if (rows_.empty())
                    output(done);
                else
                    rows_.back().push_back(done);
            }
        }
    }

private:
    // The hardware rows in place of the pattern row, when this row is it
    // (its own cells hold HARDWARE_NAME, not a table nested in them).
    std::vector<TToken> expandRow(const std::vector<TToken> &row) const
    {
        // The row's own start tag raises level to 1 and a nested row's to 2, so only bookmarks in
        // this row's own cells, not in a table inside a cell, mark it as the pattern.
        int level = 0;
        bool pattern = false;
        for (const TToken &t : row) {
            if (isRow(t))
                level += t.Type == QXmlStreamReader::StartElement ? 1 : (t.Type == QXmlStreamReader::EndElement ? -1 : 0);
            const TMark m = bookmarkKind(t);
            if (level == 1 && (m == TMark::Point || m == TMark::Start) && bookmarkName(t) == QLatin1String("HARDWARE_NAME"))
                pattern = true;
        }
        if (!pattern)
            return row;
        std::vector<TToken> out;
        // One copy per hardware entry that has lines, in HardwareRows order; an entry with empty
        // lines gives no row.
        for (const auto &[caption, lines] : content_.HardwareRows) {
            if (lines.isEmpty())
                continue;
            const std::vector<TToken> copy = hardwareCopy(row, caption, lines);
            out.insert(out.end(), copy.begin(), copy.end());
        }
        // The pattern row has done its work once a row stands in its place;
        // left alone it would end the table as an empty row. A table needs
        // a row, so without hardware the pattern row stays.
        if (out.empty())
            return row;
        return out;
    }

    // Copies the pattern row with every bookmark element removed. HARDWARE_NAME takes the caption
    // and HARDWARE_VALUE the lines, while any other bookmark disappears, so field bookmarks placed
    // in the pattern row never reach output and are not filled.
    static std::vector<TToken> hardwareCopy(const std::vector<TToken> &row, const QString &caption, const QString &lines)
    {
        std::vector<TToken> out;
        for (size_t i = 0; i < row.size(); ++i) {
            const TToken &t = row[i];
            const TMark m = bookmarkKind(t);
            if (m == TMark::None) {
                out.push_back(t);
                continue;
            }
            // Bookmark elements are empty: skip the element and its end.
            ++i;
            if (m == TMark::End)
                continue;
            const QString name = bookmarkName(t);
            QString value;
            if (name == QLatin1String("HARDWARE_NAME"))
                value = caption;
            else if (name == QLatin1String("HARDWARE_VALUE"))
                value = lines;
            else
                continue;
            const std::vector<TToken> text = textTokens(prefixOf(t), value);
            out.insert(out.end(), text.begin(), text.end());
            // For a range, the old content is skipped up to the end bookmark or the closing tag.
            // The -1 offsets the loop's ++i, so that token is visited next: an end bookmark is
            // then dropped like any bookmark, and a closing tag is copied.
            if (m == TMark::Start)
                i = skipRange(row, i + 1, name) - 1;
        }
        return out;
    }

    // The index of the range's end bookmark at this level, or of the end of
    // the element that holds the start: what lies before it is replaced.
    static size_t skipRange(const std::vector<TToken> &row, size_t from, const QString &name)
    {
        // depth counts the elements opened after the start, so a bookmark-end or a closing tag
        // inside them does not end the range; row.size() is returned when neither comes.
        int depth = 0;
        for (size_t i = from; i < row.size(); ++i) {
            const TToken &t = row[i];
            if (t.Type == QXmlStreamReader::StartElement) {
                if (depth == 0 && bookmarkKind(t) == TMark::End && bookmarkName(t) == name)
                    return i;
                ++depth;
            } else if (t.Type == QXmlStreamReader::EndElement) {
                if (depth == 0)
                    return i;
                --depth;
            }
        }
        return row.size();
    }

    // Writes one token that is not held back in a row. While skipping, tokens are dropped by the
    // same depth rule as skipRange until the matching bookmark-end start tag or the enclosing
    // element's closing tag; that token is written and ends the skipping.
    void output(const TToken &t)
    {
        if (skipping_) {
            if (t.Type == QXmlStreamReader::StartElement) {
                if (skipDepth_ == 0 && bookmarkKind(t) == TMark::End && bookmarkName(t) == skipName_) {
                    skipping_ = false;
                    write(t);
                } else {
                    ++skipDepth_;
                }
            } else if (t.Type == QXmlStreamReader::EndElement) {
                if (skipDepth_ == 0) {
                    skipping_ = false;
                    write(t);
                } else {
                    --skipDepth_;
                }
            }
            return;
        }
        write(t);
        if (t.Type == QXmlStreamReader::StartElement) {
            // A filled bookmark's start tag is written now and its text is queued. The text goes
            // out after the next end tag, which for an empty bookmark element is its own, so the
            // value follows the bookmark instead of sitting inside it.
            const TMark m = bookmarkKind(t);
            if (m == TMark::Point || m == TMark::Start) {
                const auto found = fields_.find(bookmarkName(t));
                if (found != fields_.end()) {
                    pending_ = textTokens(prefixOf(t), found->second);
                    pendingRange_ = m == TMark::Start;
                    pendingName_ = found->first;
                    hasPending_ = true;
                }
            }
            return;
        }
        if (t.Type == QXmlStreamReader::EndElement && hasPending_) {
            // Right after the bookmark element.
            hasPending_ = false;
            for (const TToken &v : pending_)
                write(v);
            // For a range, the template's content between start and end is dropped from here on;
            // the end bookmark itself is kept.
            if (pendingRange_) {
                skipping_ = true;
                skipDepth_ = 0;
                skipName_ = pendingName_;
            }
        }
    }

    // Replays a token through the writer by its qualified name. Namespace declarations go out as
    // plain xmlns attributes, which keeps the template's prefixes exactly as they were.
    void write(const TToken &t)
    {
        switch (t.Type) {
        case QXmlStreamReader::StartDocument:
            writer_.writeStartDocument();
            break;
        case QXmlStreamReader::EndDocument:
            writer_.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement:
            writer_.writeStartElement(t.QualifiedName);
            for (const QXmlStreamNamespaceDeclaration &ns : t.Namespaces) {
                const QString prefix = ns.prefix().toString();
                writer_.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                                       ns.namespaceUri().toString());
            }
            for (const QXmlStreamAttribute &a : t.Attributes)
                writer_.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            writer_.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (t.CData)
                writer_.writeCDATA(t.Text);
            else
                writer_.writeCharacters(t.Text);
            break;
        case QXmlStreamReader::Comment:
            writer_.writeComment(t.Text);
            break;
        case QXmlStreamReader::DTD:
            writer_.writeDTD(t.Text);
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer_.writeProcessingInstruction(t.Name, t.Text);
            break;
        case QXmlStreamReader::EntityReference:
            writer_.writeEntityReference(t.Name);
            break;
        default:
            break;
        }
    }

    const TOdfContent &content_;
    QXmlStreamWriter &writer_;
    std::map<QString, QString> fields_;
    // Stack of open table rows, innermost last; empty outside any table row.
    std::vector<std::vector<TToken>> rows_;
    // Text for the last filled bookmark, written after its end tag; pendingRange_ and pendingName_
    // tell whether skipping follows and up to which bookmark-end.
    std::vector<TToken> pending_;
    bool hasPending_ = false;
    bool pendingRange_ = false;
    QString pendingName_;
    bool skipping_ = false;
    // Elements opened while skipping, so that only a bookmark-end or a closing tag at depth 0
    // stops it.
    int skipDepth_ = 0;
    QString skipName_;
};

// Copies what write and the filler need for each token type. Start tags also take their namespace
// declarations and attributes, then fall through to the names they share with end tags.
TToken readToken(const QXmlStreamReader &r)
{
    TToken t;
    t.Type = r.tokenType();
    switch (t.Type) {
    case QXmlStreamReader::StartElement:
        t.Namespaces = r.namespaceDeclarations();
        t.Attributes = r.attributes();
        [[fallthrough]];
    case QXmlStreamReader::EndElement:
        t.NamespaceUri = r.namespaceUri().toString();
        t.Name = r.name().toString();
        t.QualifiedName = r.qualifiedName().toString();
        break;
    case QXmlStreamReader::Characters:
        t.Text = r.text().toString();
        t.CData = r.isCDATA();
        break;
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::DTD:
        t.Text = r.text().toString();
        break;
    case QXmlStreamReader::ProcessingInstruction:
        t.Name = r.processingInstructionTarget().toString();
        t.Text = r.processingInstructionData().toString();
        break;
    case QXmlStreamReader::EntityReference:
        t.Name = r.name().toString();
        break;
    default:
        break;
    }
    return t;
}

// Frees a libzip archive or source on every way out.
struct TZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using TZipPtr = std::unique_ptr<zip_t, TZipCloser>;

// Takes the message text, then releases the error, so the error must not be used afterwards.
QString zipErrorText(zip_error_t *error)
{
    const QString text = QString::fromUtf8(zip_error_strerror(error));
    zip_error_fini(error);
    return text;
}

// Reads every entry, in archive order, into memory. The source is created with freep 0 over bytes,
// which outlive the archive discarded on return. A failed zip_open_from_source leaves the source
// to the caller, hence the free.
bool readEntries(const QByteArray &bytes, std::vector<std::pair<QString, QByteArray>> &entries, QString &error)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    if (!src) {
        error = zipErrorText(&ze);
        return false;
    }
    TZipPtr in(zip_open_from_source(src, ZIP_RDONLY, &ze));
    if (!in) {
        zip_source_free(src);
        error = zipErrorText(&ze);
        return false;
    }
    zip_error_fini(&ze);
    const zip_int64_t count = zip_get_num_entries(in.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // An entry without a name or size, or above 512 MiB, fails the whole read; the cast makes
        // the limit a 64-bit product.
        if (zip_stat_index(in.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(512) * 1024 * 1024) {
            error = QStringLiteral("unreadable entry");
            return false;
        }
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(in.get(), zip_uint64_t(i), 0);
        const zip_int64_t got = f ? zip_fread(f, data.data(), st.size) : -1;
        if (f)
            zip_fclose(f);
        // A failed open (got is -1) and a short read both end the read with libzip's message.
        if (got != zip_int64_t(st.size)) {
            error = QString::fromUtf8(zip_strerror(in.get()));
            return false;
        }
        entries.emplace_back(QString::fromUtf8(st.name), std::move(data));
    }
    return true;
}

// Builds a new archive in an in-memory source, then reads its bytes back into document.
bool writeEntries(const std::vector<std::pair<QString, QByteArray>> &entries, QByteArray &document, QString &error)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!buffer) {
        error = zipErrorText(&ze);
        return false;
    }
    zip_t *out = zip_open_from_source(buffer, ZIP_TRUNCATE, &ze);
    if (!out) {
        zip_source_free(buffer);
        error = zipErrorText(&ze);
        return false;
    }
    zip_error_fini(&ze);
    // The archive's bytes stay in the buffer after the archive is closed.
    zip_source_keep(buffer);
    // Every failure from here on discards the archive and drops the extra reference taken by
    // zip_source_keep.
    const auto fail = [&](const QString &why) {
        zip_discard(out);
        zip_source_free(buffer);
        error = why;
        return false;
    };
    // The "mimetype" entry comes first and stored, so that a reader can
    // tell the kind of document from the archive's first bytes.
    std::vector<const std::pair<QString, QByteArray> *> order;
    for (const auto &e : entries)
        if (e.first == QLatin1String("mimetype"))
            order.push_back(&e);
    for (const auto &e : entries)
        if (e.first != QLatin1String("mimetype"))
            order.push_back(&e);
    for (const auto *e : order) {
        const QByteArray name = e->first.toUtf8();
        zip_int64_t index;
        // A name ending in "/" becomes a directory entry with no data.
        if (name.endsWith('/')) {
            index = zip_dir_add(out, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The source is made with freep 0 over each entry's bytes, so entries must stay alive
            // until zip_close writes them; a source that could not be added is freed here, since
            // libzip takes it only on success.
            zip_source_t *s = zip_source_buffer(out, e->second.constData(), zip_uint64_t(e->second.size()), 0);
            index = s ? zip_file_add(out, name.constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
            if (index < 0 && s)
                zip_source_free(s);
            // mimetype is stored uncompressed, every other file entry is deflated.
            if (index >= 0)
                zip_set_file_compression(out, zip_uint64_t(index),
                                         e->first == QLatin1String("mimetype") ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        }
        if (index < 0)
            return fail(QString::fromUtf8(zip_strerror(out)));
    }
    if (zip_close(out) != 0)
        return fail(QString::fromUtf8(zip_strerror(out)));
    // The size is found by seeking to the end, then the whole archive is read from the start into
    // document.
    bool ok = zip_source_open(buffer) == 0;
    if (ok) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        document = QByteArray(qsizetype(size > 0 ? size : 0), Qt::Uninitialized);
        ok = size >= 0 && zip_source_read(buffer, document.data(), zip_uint64_t(size)) == size;
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (!ok)
        error = QStringLiteral("the document could not be assembled");
    return ok;
}

} // namespace

// Software names are joined with CRLF. textTokens drops the CR and turns the LF into a line break,
// so "A\r\nB" shows A and B on separate lines.
TOdfContent ComputerReportContent(const TInventoryData &data)
{
    TOdfContent content;
    for (const InventoryReportsUnit::TReportField &f : InventoryReportsUnit::ComputerReportFields(data, true)) {
        QString name = f.Name;
        if (f.Raw)
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
        content.Fields.emplace_back(name, f.Value);
    }
    for (const InventoryReportsUnit::THardwareRow &row : InventoryReportsUnit::ComputerReportHardware(data))
        content.HardwareRows.emplace_back(row.Caption, row.Lines);
    content.Fields.emplace_back(QStringLiteral("SOFTWARE"),
                                InventoryReportsUnit::ComputerReportSoftware(data).join(QStringLiteral("\r\n")));
    return content;
}

// Reading stops at the first malformed token, before it reaches the filler; on a reader or writer
// error, out is cleared so that no partial XML is returned.
bool FillContentXml(const QByteArray &in, const TOdfContent &content, QByteArray &out, QString &error)
{
    out.clear();
    QXmlStreamReader reader(in);
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(false);
    TContentFiller filler(content, writer);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            break;
        filler.Feed(readToken(reader));
    }
    if (reader.hasError()) {
        error = reader.errorString();
        out.clear();
        return false;
    }
    if (writer.hasError()) {
        error = QStringLiteral("the content could not be written");
        out.clear();
        return false;
    }
    return true;
}

// Every entry named content.xml is filled in place and the other entries pass unchanged; a
// template without one fails after it has been read.
bool FillDocument(const QByteArray &templateBytes, const TOdfContent &content, QByteArray &document, QString &error)
{
    document.clear();
    std::vector<std::pair<QString, QByteArray>> entries;
    if (!readEntries(templateBytes, entries, error))
        return false;
    bool filled = false;
    for (auto &[name, data] : entries) {
        if (name != QLatin1String("content.xml"))
            continue;
        QByteArray xml;
        if (!FillContentXml(data, content, xml, error))
            return false;
        data = std::move(xml);
        filled = true;
    }
    if (!filled) {
        error = QStringLiteral("no content.xml");
        return false;
    }
    return writeEntries(entries, document, error);
}

QString DocumentFileName()
{
    const QString report = GetReportFileName();
    return report.isEmpty() ? QString() : QFileInfo(report).absolutePath() + QStringLiteral("/Report.ott");
}

// A failure in reading or in filling gives the same UnableToOpenTemplate message; the libzip or
// XML reason in error is not shown. Nothing is saved until the whole document has been built in
// memory.
bool FillTemplate(const QString &templatePath, const QString &outputFile, const TInventoryData &data)
{
    TMyFile file;
    QByteArray bytes;
    QByteArray document;
    QString error;
    if (!file.Open(templatePath, MyFile::ModeRead) || !file.ReadAll(bytes)
        || !FillDocument(bytes, ComputerReportContent(data), document, error)) {
        ReportTemplateUnit::ShowInventoryError(
            Fmt(Msg(QStringLiteral("UnableToOpenTemplate")), DisplayFileName(templatePath)));
        return false;
    }
    file.Close();
    if (outputFile.isEmpty() || !SaveBytesAtomically(outputFile, document)) {
        ReportTemplateUnit::ShowInventoryError(Fmt(Msg(QStringLiteral("UnableToSave")), outputFile));
        return false;
    }
    return true;
}

} // namespace OdfReportUnit

/*
 * General text, byte and date helpers built on Qt strings. Positions handed in and out follow a
 * 1-based convention, with 0 meaning "not found": FromPos turns a start position into a 0-based
 * index, and the searchers add 1 to what Qt returns. The trimmers share one rule for which control
 * units fall away, IsTrimmedCtl. TTextIndex gives case-insensitive duplicate checks that
 * SplitUnique relies on. The date and time part writes the fixed "YYYY-MM-DD HH:MM:SS" forms,
 * reads them back with the current moment as a fallback, and interprets the class library's own
 * format letters.
 */
#include "MyStrUnit.h"

#include <algorithm>
#include <charconv>

#include "ClockUnit.h"

#include <QLocale>
#include <QStringEncoder>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

bool IsTrimmedCtl(QChar c)
{
    // Every code unit below 33 except 31 is trimmed: blank, tab, CR, LF and NUL all go, while unit
    // 31 stays in the text.
    return c.unicode() < 33 && c.unicode() != 31;
}

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool IsAllDigits(const QString &s)
{
    // Only ASCII '0'..'9' pass, and an empty string is never all digits.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!IsAsciiDigit(c))
            return false;
    return true;
}

// 0-based index for a 1-based start position below 1 taken as 1.
qsizetype FromPos(qsizetype start)
{
    // A start of 0 or below counts as 1. For example, start 3 gives index 2.
    return start < 1 ? 0 : start - 1;
}

} // namespace

// ---- Splitting, joining, searching ----

void SplitStr(const QString &text, QChar separator, QStringList &list)
{
    // Empty pieces are dropped, so "a;;b" gives [a, b] and an empty text gives an empty list.
    list = text.split(separator, Qt::SkipEmptyParts);
}

void SplitStrAll(const QString &text, QChar separator, QStringList &list)
{
    // Unlike SplitStr, empty pieces stay: "a;;b" gives [a, "", b]. An empty text still gives an
    // empty list rather than Qt's one empty piece.
    list.clear();
    if (!text.isEmpty())
        list = text.split(separator, Qt::KeepEmptyParts);
}

QString JoinStrings(const QStringList &list, const QString &separator)
{
    return list.join(separator);
}

void TTextIndex::Reserve(qsizetype count)
{
    texts_.reserve(count);
    first_.reserve(count);
}

void TTextIndex::Add(const QString &text)
{
    // Only the first text of each folded form is mapped, so a later duplicate is stored but
    // IndexOf keeps answering with the earlier one. For example, Add("Key") then Add("KEY") leaves
    // both texts with "key" pointing at 0.
    const QString folded = text.toCaseFolded();
    if (!first_.contains(folded))
        first_.insert(folded, int(texts_.size()));
    texts_.append(text);
}

bool TTextIndex::AddUnique(const QString &text)
{
    // A case-insensitive duplicate is refused and nothing is stored.
    if (IndexOf(text) >= 0)
        return false;
    Add(text);
    return true;
}

int TTextIndex::IndexOf(const QString &text) const
{
    // Case-insensitive comparison folds character by character exactly as
    // toCaseFolded() does, so equal texts share their folded form; the
    // comparison still has the last word, and should a folded form ever
    // hold texts it tells apart, the walk finds the first equal one.
    const auto at = first_.constFind(text.toCaseFolded());
    if (at == first_.cend())
        return -1;
    if (texts_[*at].compare(text, Qt::CaseInsensitive) == 0)
        return *at;
    // This walk is reached only when the text mapped for the folded form fails the comparison.
    for (qsizetype i = 0; i < texts_.size(); ++i) {
        if (texts_[i].compare(text, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void SplitUnique(QStringList &list, const QString &text)
{
    // Blanks are dropped everywhere, even inside a piece, ';' ends a piece, and later
    // case-insensitive repeats are skipped, keeping the first spelling. For example, " A; b ;a;;B"
    // gives [A, b].
    list.clear();
    TTextIndex seen;
    QString token;
    auto flush = [&] {
        if (!token.isEmpty() && seen.AddUnique(token))
            list.append(token);
        token.clear();
    };
    for (QChar c : text) {
        if (c == QLatin1Char(' '))
            continue;
        if (c == QLatin1Char(';'))
            flush();
        else
            token.append(c);
    }
    flush();
}

bool SplitKeyValue(const QString &line, QString &key, QString &value)
{
    key.clear();
    value.clear();
    // Only blanks are trimmed, not tabs. A line whose first non-blank is '#' is a comment. The
    // first '=' splits, so "x = 1=2" gives key "x" and value "1=2". An empty key or value clears
    // both and returns false.
    const QString s = TrimSpaces(line);
    if (s.isEmpty() || s.startsWith(QLatin1Char('#')))
        return false;
    const qsizetype eq = s.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    key = TrimSpaces(s.left(eq));
    value = TrimSpaces(s.mid(eq + 1));
    if (key.isEmpty() || value.isEmpty()) {
        key.clear();
        value.clear();
        return false;
    }
    return true;
}

void SplitCommandLine(const QString &text, QString &program, QString &parameters)
{
    // A leading quote takes the program up to the next quote, and the parameters keep whatever
    // follows it, leading blank included. An unclosed quote falls through to the blank split,
    // leaving the quote in the program.
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        if (close > 0) {
            program = text.mid(1, close - 1);
            parameters = text.mid(close + 1);
            return;
        }
    }
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        program = text.left(blank);
        parameters = text.mid(blank + 1);
    } else {
        program = text;
        parameters.clear();
    }
}

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype len = text.size();
    // CR, LF and CR LF each end one line, and a break at the very end adds no empty last line. For
    // example, "a\r\n\r\nb" gives [a, "", b] and "a\n" gives [a].
    for (qsizetype i = 0; i < len; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < len && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < len)
        lines.append(text.mid(start));
    return lines;
}

QString CopyStr(const QString &text, qsizetype start, qsizetype count)
{
    // A start past the end or a count of 0 or less gives empty text, and a count running past the
    // end is clipped by mid. For example, CopyStr("hello", 2, 3) is "ell".
    const qsizetype from = FromPos(start);
    if (count <= 0 || from >= text.size())
        return {};
    return text.mid(from, count);
}

qsizetype PosChar(const QString &text, QChar ch, qsizetype start)
{
    // Qt's -1 for "absent" becomes 0, and a hit at index i becomes i + 1.
    return text.indexOf(ch, FromPos(start)) + 1;
}

qsizetype LastPosChar(const QString &text, QChar ch, qsizetype index)
{
    // The search runs backwards from the 1-based index, clamped to the length. For example,
    // LastPosChar("a/b/c", '/', 3) looks from index 2, finds '/' at index 1 and returns 2.
    if (index < 1 || text.isEmpty())
        return 0;
    const qsizetype from = qMin(index, text.size()) - 1;
    return text.lastIndexOf(ch, from) + 1;
}

qsizetype PosAnyChar(const QString &text, const QString &chars, qsizetype start)
{
    for (qsizetype i = FromPos(start); i < text.size(); ++i)
        if (chars.contains(text.at(i)))
            return i + 1;
    return 0;
}

qsizetype PosFrom(const QString &sub, const QString &text, qsizetype start)
{
    // An empty sub-text counts as not found, although Qt would match it at the start.
    if (sub.isEmpty())
        return 0;
    return text.indexOf(sub, FromPos(start), Qt::CaseSensitive) + 1;
}

bool ReplaceAll(QString &text, const QString &oldText, const QString &newText, qsizetype start)
{
    // An empty old text would match everywhere and never advance.
    if (oldText.isEmpty())
        return false;
    // The search goes on after the inserted text, so a new text that contains the old one is not
    // scanned again. Replacing "a" with "aa" in "aa" gives "aaaa" and stops.
    bool replaced = false;
    qsizetype i = FromPos(start);
    while ((i = text.indexOf(oldText, i, Qt::CaseSensitive)) >= 0) {
        text.replace(i, oldText.size(), newText);
        i += newText.size();
        replaced = true;
    }
    return replaced;
}

void ReplaceMany(QString &text, const QStringList &olds, const QStringList &news)
{
    // Pairs are applied in order, each on the result of the ones before. Items beyond the shorter
    // list are ignored.
    const qsizetype n = qMin(olds.size(), news.size());
    for (qsizetype i = 0; i < n; ++i)
        ReplaceAll(text, olds.at(i), news.at(i));
}

qsizetype FindTextPos(const QString &text, const QString &what, bool matchCase, bool wholeWord)
{
    if (what.isEmpty() || what.size() > text.size())
        return 0;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QStringView tv(text);
    // The test slides over every start, which is quadratic at worst. A whole word needs a
    // neighbour on each side that is not a letter or number, or the text's edge. The result is
    // 1-based, 0 when nothing qualifies.
    for (qsizetype i = 0; i + what.size() <= text.size(); ++i) {
        if (tv.mid(i, what.size()).compare(what, cs) != 0)
            continue;
        if (wholeWord) {
            const qsizetype end = i + what.size();
            if (i > 0 && text.at(i - 1).isLetterOrNumber())
                continue;
            if (end < text.size() && text.at(end).isLetterOrNumber())
                continue;
        }
        return i + 1;
    }
    return 0;
}

void ExtractPercentVars(const QString &text, QStringList &list)
{
    auto isNameChar = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    };
    // Names keep their leading '%' and need no closing one. "%a%b" yields "%a" and "%b", while a
    // lone '%' yields nothing. New names are appended to what the list already holds, skipping
    // case-insensitive repeats.
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('%')) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < text.size() && isNameChar(text.at(j)))
            ++j;
        if (j > i + 1) {
            const QString name = text.mid(i, j - i);
            if (!list.contains(name, Qt::CaseInsensitive))
                list.append(name);
        }
        i = j;
    }
}

bool StartsText(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool SamePrefix(const QString &a, const QString &b)
{
    // Only the first min(length) units are compared, so "abc" and "ab" match, and an empty string
    // matches anything.
    const qsizetype n = qMin(a.size(), b.size());
    return QStringView(a).left(n) == QStringView(b).left(n);
}

bool SameTextLen(const QString &a, const QString &b)
{
    // Lengths must agree before the lower-cased texts are compared.
    return a.size() == b.size() && (a == b || a.toLower() == b.toLower());
}

// ---- Trimming and shaping ----

QString TrimSpaces(const QString &s)
{
    // Only U+0020 is trimmed, unlike the TrimCtl family.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString TrimLeftCtl(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && IsTrimmedCtl(s.at(b)))
        ++b;
    return s.mid(b);
}

QString TrimRightCtl(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && IsTrimmedCtl(s.at(e - 1)))
        --e;
    return s.left(e);
}

QString TrimCtl(const QString &s)
{
    return TrimLeftCtl(TrimRightCtl(s));
}

QStringView TrimCtl(QStringView s)
{
    // Trims by narrowing the view, without copying, so the result points into the same text as s.
    const char16_t *u = s.utf16();
    qsizetype b = 0, e = s.size();
    while (b < e && IsTrimmedCtl(u[b]))
        ++b;
    while (e > b && IsTrimmedCtl(u[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

QString FirstLine(const QString &text)
{
    // A NUL ends the first line just as CR or LF do.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == '\r' || u == '\n' || u == 0)
            return text.left(i);
    }
    return text;
}

QString PadRight(const QString &text, qsizetype width)
{
    // leftJustified does not truncate by default, so a text wider than width comes back whole.
    return text.leftJustified(width, QLatin1Char(' '));
}

QString PadLeft(const QString &text, qsizetype width)
{
    return text.rightJustified(width, QLatin1Char(' '));
}

QString IntToStrZero(qint64 n, int width)
{
    // Width counts the '-' sign, so IntToStrZero(-5, 3) is "-05". The value is negated as -(n + 1)
    // + 1 in unsigned arithmetic, so the most negative qint64 does not overflow.
    if (n < 0)
        return QLatin1Char('-') + QString::number(-(n + 1) + quint64(1)).rightJustified(width - 1, QLatin1Char('0'));
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

void AppendNumber(QString &out, qint64 n)
{
    // Twenty-four chars hold any qint64 with its sign. to_chars writes no terminator; its end
    // pointer bounds the view.
    char digits[24];
    out += QLatin1StringView(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

QString BoolToStr01(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

QString IncrementName(const QString &text)
{
    // Only a blank followed by ASCII digits forming a positive number is counted up. "Map 3" gives
    // "Map 4", while "Map", "Map 0" and "Map +3" each get " 2" appended. The maximum check keeps n
    // + 1 from overflowing.
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0) {
        const QString tail = text.mid(blank + 1);
        bool ok = false;
        const qint64 n = tail.toLongLong(&ok);
        if (IsAllDigits(tail) && ok && n > 0 && n < std::numeric_limits<qint64>::max())
            return text.left(blank) + QLatin1Char(' ') + QString::number(n + 1);
    }
    return text + QStringLiteral(" 2");
}

QString RemoveHotkeyChar(const QString &text)
{
    // Only the first '&' is looked at. It stays when it ends the text or is doubled, so "A && B"
    // and "a&&b&c" are returned unchanged, and "&File" becomes "File".
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp == text.size() - 1 || text.at(amp + 1) == QLatin1Char('&'))
        return text;
    QString s = text;
    s.remove(amp, 1);
    return s;
}

QString RemoveHotkeyAndEllipsis(const QString &text)
{
    QString s = RemoveHotkeyChar(text);
    // Only the first "..." is removed.
    const qsizetype dots = s.indexOf(QStringLiteral("..."));
    if (dots >= 0)
        s.remove(dots, 3);
    return s;
}

QString StripHotkeys(const QString &text)
{
    // Unlike RemoveHotkeyChar, every '&' (doubled ones included) and every "..." are removed.
    QString s = text;
    s.remove(QLatin1Char('&'));
    s.remove(QStringLiteral("..."));
    return s;
}

bool IsWordDelimiter(QChar ch)
{
    const char16_t u = ch.unicode();
    // Units 13 to 47 other than the two quote marks are delimiters: CR, the controls 14..31, the
    // blank and ASCII punctuation up to '/'. Tab (9) and LF (10) lie below that range and are not
    // delimiters.
    if (u >= 13 && u <= 47)
        return u != '\'' && u != '"';
    return (u >= ';' && u <= '?') || u == '[' || u == ']' || u == '{' || u == '}';
}

double StrToFloatDefault(const QString &text, double def)
{
    if (text.isEmpty())
        return def;
    // Only ASCII digits and at most one '.' or ',' are accepted; there is no sign and no exponent.
    // A lone separator gives def. The comma is then read as a decimal point, so "1,5" gives 1.5
    // and "-1" gives def.
    int separators = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            ++separators;
        else if (!IsAsciiDigit(c))
            return def;
    }
    if (separators > 1 || separators == text.size())
        return def;
    QString s = text;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    return ok ? v : def;
}

QString FormatGB(qint64 bytes)
{
    // For example, 1610612736 bytes is "1.50", and 2048 GB is written "2,048.00".
    const double gb = double(bytes) / 1024.0 / 1024.0 / 1024.0;
    // The C locale's separators, but with thousands grouped.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(gb, 'f', 2);
}

// ---- Bytes ----

QByteArray BufToStr(const char *buffer, qsizetype length)
{
    // A null buffer or a length of 0 or below gives an empty array; otherwise exactly length bytes
    // are copied, NULs included.
    if (!buffer || length <= 0)
        return {};
    return QByteArray(buffer, length);
}

qsizetype LastIndexOfBytes(QByteArrayView bytes, QByteArrayView needle)
{
    if (needle.size() > bytes.size())
        return -1;
    // Finds the last occurrence. An empty needle matches at the end, giving bytes.size().
    const std::size_t at = std::string_view(bytes.data(), std::size_t(bytes.size()))
                               .rfind(std::string_view(needle.data(), std::size_t(needle.size())));
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

void PutStrAt(const QByteArray &source, QByteArray &text, qsizetype position)
{
    // Overwrites in place and never grows text; source is clipped to what fits. For example, "XYZ"
    // put at position 5 of "abcdef" gives "abcdXY".
    const qsizetype at = FromPos(position);
    if (at >= text.size())
        return;
    const qsizetype n = qMin(source.size(), text.size() - at);
    std::memcpy(text.data() + at, source.constData(), size_t(n));
}

QByteArray DWordToStr4(quint32 n)
{
    // Least significant byte first: 0x01020304 gives the bytes 04 03 02 01.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((n >> (8 * i)) & 0xFF);
    return b;
}

quint32 Checksum32(const QByteArray &text)
{
    quint32 sum = 0x12345678u;
    // The last four bytes are left out of the sum. Each other byte is XORed into byte lane i % 4
    // of the seed. A text of four bytes or fewer gives the seed itself.
    const qsizetype n = text.size() - 4;
    for (qsizetype i = 0; i < n; ++i)
        sum ^= quint32(quint8(text.at(i))) << (8 * (i % 4));
    return sum;
}

QByteArray ConvertToKOI8R(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    QStringEncoder encoder("KOI8-R");
    // Works on whole code points, so a surrogate pair is one character. Each non-ASCII one is
    // encoded on its own through the same encoder.
    const QList<uint> codes = text.toUcs4();
    for (uint code : codes) {
        if (code < 128) {
            out.append(char(code));
            continue;
        }
        // The converter marks what KOI8-R cannot hold with 0x1A; mail text
        // is better served by the usual "?".
        const QByteArray b = encoder.encode(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
        if (b.size() == 1 && b.at(0) != '\x1a')
            out.append(b);
        else
            out.append('?');
    }
    return out;
}

namespace {

// strerror_r comes in a GNU and an XSI flavour; take whichever we got.
[[maybe_unused]] const char *ErrorMessage(char *result, const char *)
{
    return result;
}
[[maybe_unused]] const char *ErrorMessage(int result, const char *buffer)
{
    // The XSI form returns 0 on success and fills the buffer; the GNU form above returns the text
    // itself.
    return result == 0 ? buffer : "Unknown error";
}

} // namespace

QString SysErrorText(int code)
{
    char buffer[256] = {};
    // Whichever strerror_r the C library declares picks its ErrorMessage overload at compile time.
    // Line breaks are flattened so the message fits one line before ". Error code: N" is added.
    QString msg = QString::fromLocal8Bit(ErrorMessage(strerror_r(code, buffer, sizeof buffer), buffer));
    msg.replace(QLatin1Char('\n'), QLatin1Char(' '));
    msg.remove(QLatin1Char('\r'));
    return msg + QStringLiteral(". Error code: ") + QString::number(code);
}

double SafeSqrt(double x)
{
    // NaN also fails x > 0, so it gives 0 like any negative.
    return x > 0 ? std::sqrt(x) : 0.0;
}

// ---- Escaping and masks ----

QString HTMLEncode(const QString &text)
{
    QString out;
    // CR is dropped and LF becomes "<br>", so a CR LF pair yields one "<br>".
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // Keeps values safe inside single-quoted attributes too.
        case '\'': out += QLatin1String("&#39;"); break;
        case '\r': break;
        case '\n': out += QLatin1String("<br>"); break;
        default: out += c;
        }
    }
    return out;
}

QString SQLQuote(const QString &text)
{
    // Each table below is indexed by this state, so the enum order None, Inside, AfterChr must
    // match the order of their entries. NUL is skipped, controls become CHR(n), and quoted runs
    // are joined with "||". For example, "a\tb" gives 'a' || CHR(9) || 'b', "it's" gives 'it''s',
    // and empty text gives ''.
    enum { None, Inside, AfterChr } state = None;
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0)
            continue;
        if (u < 32) {
            static const QLatin1String prefix[] = {QLatin1String("CHR("), QLatin1String("' || CHR("),
                                                   QLatin1String(" || CHR(")};
            out += prefix[state] + QString::number(u) + QLatin1Char(')');
            state = AfterChr;
        } else if (u == '\'') {
            static const QLatin1String apos[] = {QLatin1String("'''"), QLatin1String("''"),
                                                 QLatin1String(" || '''")};
            out += apos[state];
            state = Inside;
        } else {
            static const QLatin1String open[] = {QLatin1String("'"), QLatin1String(""),
                                                 QLatin1String(" || '")};
            out += open[state];
            out += c;
            state = Inside;
        }
    }
    if (state == None)
        return QStringLiteral("''");
    if (state == Inside)
        out += QLatin1Char('\'');
    return out;
}

namespace {

// A mask token: a literal run, '*' or '?'.
struct MaskToken {
    // Literal carries its run of characters in text; Star and One leave it empty.
    enum Kind { Literal, Star, One } kind;
    QString text;
};

std::vector<MaskToken> TokenizeMask(const QString &mask)
{
    // Stars merge, a '?' run just before a '*' is dropped, and a '?' just after one is dropped.
    // For example, "a?*?b" becomes [a, *, b].
    std::vector<MaskToken> tokens;
    for (QChar c : mask) {
        if (c == QLatin1Char('*')) {
            if (!tokens.empty() && tokens.back().kind == MaskToken::Star)
                continue;
            // "*" takes the place of the "?" run it follows.
            while (!tokens.empty() && tokens.back().kind == MaskToken::One)
                tokens.pop_back();
            if (!tokens.empty() && tokens.back().kind == MaskToken::Star)
                continue;
            tokens.push_back({MaskToken::Star, {}});
        } else if (c == QLatin1Char('?')) {
            if (!tokens.empty() && tokens.back().kind == MaskToken::Star)
                continue; // "?" right after "*" is dropped
            tokens.push_back({MaskToken::One, {}});
        } else if (!tokens.empty() && tokens.back().kind == MaskToken::Literal) {
            tokens.back().text += c;
        } else {
            tokens.push_back({MaskToken::Literal, QString(c)});
        }
    }
    return tokens;
}

} // namespace

bool MatchesMask(const QString &text, const QString &mask)
{
    // After the rewrite the mask is an ordinary glob; flatten it to one
    // pattern unit per character and match with the two-pointer method that
    // backs up only to the last "*": never exponential.
    enum : char16_t { AnyRun = 0xFFFF, AnyOne = 0xFFFE };
    // Wildcards are told apart by the flag, not the value, so a literal U+FFFF or U+FFFE in the
    // mask stays a literal. Literals compare case-sensitively, unit by unit.
    std::vector<std::pair<bool, char16_t>> pat; // (is wildcard, char or kind)
    for (const MaskToken &t : TokenizeMask(mask)) {
        if (t.kind == MaskToken::Star)
            pat.push_back({true, AnyRun});
        else if (t.kind == MaskToken::One)
            pat.push_back({true, AnyOne});
        else
            for (QChar c : t.text)
                pat.push_back({false, c.unicode()});
    }
    const qsizetype n = text.size();
    const size_t m = pat.size();
    qsizetype t = 0;
    size_t p = 0;
    // SIZE_MAX means no '*' has been met yet, so a mismatch fails at once.
    size_t starP = SIZE_MAX;
    qsizetype starT = 0;
    while (t < n) {
        if (p < m && pat[p].first && pat[p].second == AnyRun) {
            starP = p++;
            starT = t;
        } else if (p < m && (pat[p].first ? true : pat[p].second == text.at(t).unicode())) {
            ++p;
            ++t;
        } else if (starP != SIZE_MAX) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match nothing. An empty mask therefore matches only
    // empty text.
    while (p < m && pat[p].first && pat[p].second == AnyRun)
        ++p;
    return p == m;
}

bool MatchesFilter(const QString &text, const QString &filter)
{
    // The filter reads "include|exclude" and only the first '|' splits. An empty include matches
    // everything. For example, "*.txt|a*" accepts "b.txt" but not "a.txt".
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    const QString include = bar < 0 ? filter : filter.left(bar);
    const QString exclude = bar < 0 ? QString() : filter.mid(bar + 1);
    if (!include.isEmpty() && !MatchesMask(text, include))
        return false;
    if (!exclude.isEmpty() && MatchesMask(text, exclude))
        return false;
    return true;
}

bool MatchesFilterIgnoreCase(const QString &text, const QString &filter)
{
    // Both sides are lower-cased because MatchesMask compares case-sensitively.
    return MatchesFilter(text.toLower(), filter.toLower());
}

// ---- Fixed date and time forms ----

namespace {

// IntToStrZero appended in place: a map or a store file writes a time for
// every object, and the pieces made apart cost a dozen strings each time.
void appendZero(QString &out, qint64 n, int width)
{
    // Width is a minimum and is never cut. Digits are gathered in reverse and the zeros are
    // written first.
    if (n < 0) {
        out += IntToStrZero(n, width);
        return;
    }
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (int i = count; i < width; ++i)
        out += QLatin1Char('0');
    while (count > 0)
        out += QLatin1Char(digits[--count]);
}

void appendDate(QString &out, const QDate &date)
{
    // Writes YYYY-MM-DD; appendTime below writes HH:MM:SS.
    appendZero(out, date.year(), 4);
    out += QLatin1Char('-');
    appendZero(out, date.month(), 2);
    out += QLatin1Char('-');
    appendZero(out, date.day(), 2);
}

void appendTime(QString &out, const QTime &time)
{
    appendZero(out, time.hour(), 2);
    out += QLatin1Char(':');
    appendZero(out, time.minute(), 2);
    out += QLatin1Char(':');
    appendZero(out, time.second(), 2);
}

} // namespace

QString DateToStrYMD(const QDate &date)
{
    QString out;
    out.reserve(10);
    appendDate(out, date);
    return out;
}

QString TimeToStrHMS(const QTime &time)
{
    QString out;
    out.reserve(8);
    appendTime(out, time);
    return out;
}

QString DateTimeToStrYMDHMS(const QDateTime &moment)
{
    QString out;
    out.reserve(19);
    appendDate(out, moment.date());
    out += QLatin1Char(' ');
    appendTime(out, moment.time());
    return out;
}

namespace {

int PartOr(const QString &text, qsizetype from, qsizetype count, int fallback)
{
    bool ok = false;
    // A field that is not a number takes the fallback, the current value of that part.
    const int v = text.mid(from, count).toInt(&ok, 10);
    return ok ? v : fallback;
}

} // namespace

QDateTime StrToDateYMD(const QString &text)
{
    const QDateTime now = Now();
    // Only the length is checked, not the separators at 4 and 7. A valid result is at midnight; an
    // invalid date gives now, time included.
    if (text.size() != 10)
        return now;
    const QDate today = now.date();
    const QDate d(PartOr(text, 0, 4, today.year()), PartOr(text, 5, 2, today.month()),
                  PartOr(text, 8, 2, today.day()));
    if (!d.isValid())
        return now;
    return QDateTime(d, QTime(0, 0));
}

QDate TimeOnlyDate()
{
    // The fixed day on which time-only values are placed by StrToTimeHMS.
    return QDate(1899, 12, 30);
}

QDateTime StrToTimeHMS(const QString &text)
{
    const QDateTime now = Now();
    // Same scheme as StrToDateYMD: a bad field takes the current hour, minute or second, and an
    // impossible time gives now.
    if (text.size() != 8)
        return now;
    const QTime cur = now.time();
    const int h = PartOr(text, 0, 2, cur.hour());
    const int m = PartOr(text, 3, 2, cur.minute());
    const int s = PartOr(text, 6, 2, cur.second());
    if (!QTime::isValid(h, m, s))
        return now;
    return QDateTime(TimeOnlyDate(), QTime(h, m, s));
}

QDateTime StrToDateTimeYMDHMS(const QString &text)
{
    if (text.size() != 19)
        return Now();
    // The day from the date part and the time of day from the time part, so a
    // fallback in one part never shifts the other.
    return QDateTime(StrToDateYMD(text.left(10)).date(), StrToTimeHMS(text.mid(11, 8)).time());
}

QString SecondsToDuration(qint64 seconds)
{
    // Negative counts as 0. Hours are shown only when above 0 and days likewise, with no upper
    // bound on days. For example, 90061 gives "01 01:01:01", while 86461 gives "01 01:01" with no
    // hour part.
    const qint64 n = seconds > 0 ? seconds : 0;
    const qint64 s = n % 60, m = n / 60 % 60, h = n / 3600 % 24, d = n / 86400;
    QString out = IntToStrZero(m, 2) + QLatin1Char(':') + IntToStrZero(s, 2);
    if (h > 0)
        out = IntToStrZero(h, 2) + QLatin1Char(':') + out;
    if (d > 0)
        out = IntToStrZero(d, 2) + QLatin1Char(' ') + out;
    return out;
}

namespace {

QString SystemTimeText(const QTime &time, QLocale::FormatType type)
{
    const QLocale loc = QLocale::system();
    // The long form ends in the zone, which the program never shows.
    QString fmt = loc.timeFormat(type);
    // The second step also removes any other 't' in the pattern.
    fmt.replace(QLatin1String(" t"), QString());
    fmt.remove(QLatin1Char('t'));
    return loc.toString(time, fmt.trimmed());
}

QString SystemDateTimeText(const QDateTime &moment)
{
    // The short date joined with the long time, which has no zone.
    return QLocale::system().toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + SystemTimeText(moment.time(), QLocale::LongFormat);
}

// The class library's date-time format letters, which differ from Qt's: most
// of all "m" means minutes right after an hour and the month anywhere else.
QString FormatDateTimeText(const QString &format, const QDateTime &moment)
{
    // Letters are read without case, and a token takes the run of exactly the same character, so
    // "Mm" is two runs. lastToken remembers the last letter of any kind, so in "hh:mm" the ':'
    // keeps 'H' and "mm" means minutes, while in "hh dd mm" the 'D' comes between and "mm" is the
    // month.
    const QLocale loc = QLocale::system();
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString out;
    char16_t lastToken = 0;
    const qsizetype len = format.size();
    qsizetype i = 0;
    while (i < len) {
        const QChar starter = format.at(i);
        char16_t token = starter.unicode();
        if (token >= 'a' && token <= 'z')
            token -= 32;
        if (token >= 'A' && token <= 'Z') {
            // Once changed, lastToken becomes 'N', so a second "mm" right after would be a month
            // again.
            if (token == 'M' && lastToken == 'H')
                token = 'N';
            lastToken = token;
        }
        qsizetype count = 1;
        auto takeRun = [&] {
            qsizetype j = i + 1;
            while (j < len && format.at(j) == starter)
                ++j;
            count = j - i;
            i = j;
        };
        auto number = [&](int v, qsizetype digits) { out += IntToStrZero(v, int(digits)); };
        switch (token) {
        case 'Y':
            takeRun();
            // "y" and "yy" give two digits; three or more give four.
            if (count <= 2)
                number(date.year() % 100, 2);
            else
                number(date.year(), 4);
            break;
        case 'M':
            takeRun();
            // "m" is not padded (width 1) and "mm" is; three letters give the short month name and
            // four or more the long one.
            if (count <= 2)
                number(date.month(), count);
            else if (count == 3)
                out += loc.monthName(date.month(), QLocale::ShortFormat);
            else
                out += loc.monthName(date.month(), QLocale::LongFormat);
            break;
        case 'D':
            takeRun();
            // Counts 1 to 6 and above map to day number, short and long weekday name, then short
            // and long locale date.
            if (count <= 2)
                number(date.day(), count);
            else if (count == 3)
                out += loc.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else if (count == 4)
                out += loc.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (count == 5)
                out += loc.toString(date, QLocale::ShortFormat);
            else
                out += loc.toString(date, QLocale::LongFormat);
            break;
        case 'H': {
            takeRun();
            // A 12-hour clock when an am/pm marker follows before the next hour.
            bool twelve = false, quoted = false;
            QChar quote;
            // Quoted text is skipped. The first unquoted 'a' or 'A' ends the scan and sets twelve
            // only when it begins a marker; an hour letter reached first ends it with a 24-hour
            // clock.
            for (qsizetype j = i; j < len; ++j) {
                const QChar c = format.at(j);
                if (quoted) {
                    if (c == quote)
                        quoted = false;
                    continue;
                }
                if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                    quoted = true;
                    quote = c;
                } else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
                    const QStringView rest = QStringView(format).mid(j);
                    twelve = rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)
                             || rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)
                             || rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive);
                    break;
                } else if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
                    break;
                }
            }
            int h = time.hour();
            if (twelve)
                h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
            number(h, qMin<qsizetype>(count, 2));
            break;
        }
        case 'N':
            takeRun();
            number(time.minute(), qMin<qsizetype>(count, 2));
            break;
        case 'S':
            takeRun();
            number(time.second(), qMin<qsizetype>(count, 2));
            break;
        case 'Z':
            takeRun();
            // Milliseconds take up to three digits.
            number(time.msec(), qMin<qsizetype>(count, 3));
            break;
        case 'T':
            takeRun();
            out += SystemTimeText(time, count == 1 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case 'C':
            takeRun();
            out += SystemDateTimeText(moment);
            break;
        case 'A': {
            // No run is taken here. "am/pm" and "a/p" copy their letters from the format itself,
            // so "AM/PM" gives "PM" and "am/pm" gives "pm". "ampm" uses the locale's texts. Any
            // other 'a' is copied as is.
            const QStringView rest = QStringView(format).mid(i);
            const bool pm = time.hour() >= 12;
            if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                out += rest.mid(pm ? 3 : 0, 2);
                i += 5;
            } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                out += rest.mid(pm ? 2 : 0, 1);
                i += 3;
            } else if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                out += pm ? loc.pmText() : loc.amText();
                i += 4;
            } else {
                out += starter;
                ++i;
            }
            break;
        }
        case '\'':
        case '"': {
            // Text up to the matching quote is copied literally; an unclosed quote copies the rest
            // of the format.
            const qsizetype close = format.indexOf(starter, i + 1);
            const qsizetype end = close < 0 ? len : close;
            out += QStringView(format).mid(i + 1, end - i - 1);
            i = close < 0 ? len : close + 1;
            break;
        }
        default:
            // Other characters are copied unchanged, and a letter not handled here still updates
            // lastToken above.
            out += starter;
            ++i;
        }
    }
    return out;
}

} // namespace

QString FormatDateTimeQuoted(bool quote, const QString &format, const QDateTime &moment)
{
    // Without quote the format is ignored and the system date and time are returned in single
    // quotes.
    if (!quote)
        return QLatin1Char('\'') + SystemDateTimeText(moment) + QLatin1Char('\'');
    auto isQuote = [](QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); };
    QString body = format;
    QString lead, trail;
    // One quote mark at each end is taken off and put back around the result, so
    // FormatDateTimeText does not read it as the start of literal text. For example, "'yyyy'"
    // gives a four-digit year inside single quotes.
    if (!body.isEmpty() && isQuote(body.front())) {
        lead = body.front();
        body.remove(0, 1);
    }
    if (!body.isEmpty() && isQuote(body.back())) {
        trail = body.back();
        body.chop(1);
    }
    return lead + FormatDateTimeText(body, moment) + trail;
}

// ---- Integer lists ----

qint32 TIntegers::Get(int index) const
{
    // Get and Put throw std::out_of_range for an index outside 0..size-1.
    if (index < 0 || index >= Items.size())
        throw std::out_of_range("TIntegers: index out of range");
    return Items.at(index);
}

void TIntegers::Put(int index, qint32 value)
{
    if (index < 0 || index >= Items.size())
        throw std::out_of_range("TIntegers: index out of range");
    Items[index] = value;
}

int TIntegers::Add(qint32 value)
{
    Items.append(value);
    // Returns the index the value received, that is, the new size minus 1.
    return int(Items.size()) - 1;
}

void TIntegers::Insert(int index, qint32 value)
{
    // index == size is allowed and appends.
    if (index < 0 || index > Items.size())
        throw std::out_of_range("TIntegers: index out of range");
    Items.insert(index, value);
}

int TIntegers::IndexOf(qint32 value) const
{
    return int(Items.indexOf(value));
}

QString TIntegers::GetText() const
{
    // Values are joined with ';', for example "1;2;3".
    QStringList parts;
    parts.reserve(Items.size());
    for (qint32 v : Items)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(';'));
}

void TIntegers::SetText(const QString &text)
{
    // Empty pieces are skipped and a piece that is not an integer is stored as -1, so "1;;x;3"
    // gives [1, -1, 3].
    Items.clear();
    for (const QString &piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = piece.toInt(&ok, 10);
        Items.append(ok ? v : -1);
    }
}

int SmallestUnusedID(std::vector<int> ids, int first)
{
    // ids arrives by value, so sorting leaves the caller's vector alone. After sorting, ids below
    // first are passed over and duplicates are harmless. For example, {1, 1, 2, 4} with first 1
    // gives 3.
    std::sort(ids.begin(), ids.end());
    int candidate = first;
    for (int id : ids) {
        if (id > candidate)
            break;
        if (id == candidate)
            ++candidate;
    }
    return candidate;
}

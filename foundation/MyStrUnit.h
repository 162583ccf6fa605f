#pragma once
#include <vector>
// Small text routines used throughout the program. Positions count from 1 and
// lengths count QString characters; byte routines take QByteArray. Every
// routine returns a new value and leaves its input alone unless it takes a
// non-const reference, which it changes in place.
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>

// ---- Splitting, joining, searching ----

// Texts in the order added, found again ignoring letter case exactly as
// QString::compare(a, b, Qt::CaseInsensitive) == 0 finds them, the first
// added winning. A lookup is a hash of the case-folded text, so reading a
// long list whose every item is looked up stays linear in its length.
class TTextIndex {
public:
    void Reserve(qsizetype count);
    // Adds the text at the next position.
    void Add(const QString &text);
    // Adds the text only when no equal one is held; True when it was added.
    bool AddUnique(const QString &text);
    // Position of the first text equal to this one, -1 when none.
    int IndexOf(const QString &text) const;
    bool Contains(const QString &text) const { return IndexOf(text) >= 0; }
    int Count() const { return int(texts_.size()); }

private:
    QStringList texts_;
    // Folded text -> first position holding it.
    QHash<QString, int> first_;
};

// Pieces between separators; empty pieces are skipped.
void SplitStr(const QString &text, QChar separator, QStringList &list);
// Keeps empty pieces; a separator at the very end adds one more empty piece.
// An empty text gives an empty list.
void SplitStrAll(const QString &text, QChar separator, QStringList &list);
QString JoinStrings(const QStringList &list, const QString &separator);
// ";"-separated tokens with every blank dropped, each added once (compared
// case-insensitively with what the list already holds).
void SplitUnique(QStringList &list, const QString &text);
// "key = value" with blanks trimmed; fails for empty or "#" lines and when
// the key or the value is empty.
bool SplitKeyValue(const QString &line, QString &key, QString &value);
// A quoted program name ("...") or the text up to the first blank; the rest
// are the parameters.
void SplitCommandLine(const QString &text, QString &program, QString &parameters);
// Lines end at CR LF, a lone CR or a lone LF; a break at the very end adds no
// empty line.
QStringList SplitLines(const QString &text);

QString CopyStr(const QString &text, qsizetype start, qsizetype count);
qsizetype PosChar(const QString &text, QChar ch, qsizetype start = 1);
qsizetype LastPosChar(const QString &text, QChar ch, qsizetype index);
qsizetype PosAnyChar(const QString &text, const QString &chars, qsizetype start = 1);
qsizetype PosFrom(const QString &sub, const QString &text, qsizetype start = 1);
// In place, case-sensitive, the search resuming after each inserted text.
// True when anything was replaced; an empty old text replaces nothing.
bool ReplaceAll(QString &text, const QString &oldText, const QString &newText, qsizetype start = 1);
// ReplaceAll for each pair of the two lists in order.
void ReplaceMany(QString &text, const QStringList &olds, const QStringList &news);
// Forward search; a whole word is bounded by characters other than letters
// and digits. Position or 0.
qsizetype FindTextPos(const QString &text, const QString &what, bool matchCase, bool wholeWord);
// Every "%" followed by letters, digits and "_" ("%" included), each once.
void ExtractPercentVars(const QString &text, QStringList &list);
bool StartsText(const QString &text, const QString &prefix);
bool SamePrefix(const QString &a, const QString &b);
bool SameTextLen(const QString &a, const QString &b);

// ---- Trimming and shaping ----

// Blanks (code 32 only) removed from both ends; tabs and other controls stay.
QString TrimSpaces(const QString &s);
// Characters below 33 removed from the start / end / both ends. Code 31 is
// kept and stops the removal: some stored values end in it on purpose.
QString TrimLeftCtl(const QString &s);
QString TrimRightCtl(const QString &s);
QString TrimCtl(const QString &s);
// The same on a view, for readers of long texts: no copy is made.
QStringView TrimCtl(QStringView s);

// The text up to the first CR, LF or NUL.
QString FirstLine(const QString &text);
QString PadRight(const QString &text, qsizetype width);
QString PadLeft(const QString &text, qsizetype width);
// Decimal, zero-padded to width characters (a minus sign counts).
QString IntToStrZero(qint64 n, int width);
// Decimal, appended to out: a text of many numbers is made without a string
// for each.
void AppendNumber(QString &out, qint64 n);
QString BoolToStr01(bool b);
// "Name 3" -> "Name 4"; anything else gets " 2".
QString IncrementName(const QString &text);
QString RemoveHotkeyChar(const QString &text);
QString RemoveHotkeyAndEllipsis(const QString &text);
QString StripHotkeys(const QString &text);
bool IsWordDelimiter(QChar ch);
// Digits with "." or "," as the decimal separator; anything else, or a
// malformed number, gives the default. Never throws.
double StrToFloatDefault(const QString &text, double def);
// Bytes as gigabytes with two decimals and "," between thousands.
QString FormatGB(qint64 bytes);

// ---- Bytes ----

QByteArray BufToStr(const char *buffer, qsizetype length);
// Where needle last starts in bytes; -1 when nowhere, the size of bytes for
// an empty needle. Qt's own lastIndexOf (6.4) reads before the bytes when
// they are shorter than a needle of two or more: received bytes may start at
// the first byte of a mapping, so that read ends the program. Outside bytes
// are searched from the end through this.
qsizetype LastIndexOfBytes(QByteArrayView bytes, QByteArrayView needle);
// Copies source over text from position (1-based) on without changing the
// text's length: bytes that would fall outside it are left out.
void PutStrAt(const QByteArray &source, QByteArray &text, qsizetype position);
// The four bytes of n, least significant first.
QByteArray DWordToStr4(quint32 n);
// The checksum over all bytes but the last four (the slot it is stored in).
quint32 Checksum32(const QByteArray &text);
// The text encoded as KOI8-R; characters it cannot hold become "?".
QByteArray ConvertToKOI8R(const QString &text);
// The operating system's message for an errno value, on one line, then
// ". Error code: " and the code.
QString SysErrorText(int code);

// ---- Numbers and geometry ----

inline int MinInt(int a, int b) { return a < b ? a : b; }
inline int MaxInt(int a, int b) { return a > b ? a : b; }
// 1 when b < a, -1 when b > a, else 0.
inline int CompareInt(int a, int b) { return b < a ? 1 : (b > a ? -1 : 0); }
inline void SwapInt(int &a, int &b) { const int t = a; a = b; b = t; }
// a / b, raised by one when there is a remainder.
inline int CeilDiv(int a, int b) { return a / b + (a % b != 0 ? 1 : 0); }
// The smallest number from first on that ids does not hold: how an ID
// counter that reached the largest 32-bit value keeps handing out IDs.
int SmallestUnusedID(std::vector<int> ids, int first);
double SafeSqrt(double x);
// Edges included (QRect's own left..right and top..bottom).
inline bool PointInRect(const QPoint &p, const QRect &r)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

// ---- Escaping and masks ----

// Text for HTML: & < > " ' as entities, CR dropped, LF as "<br>".
QString HTMLEncode(const QString &text);
// An SQL string expression (PostgreSQL / ANSI): printable runs in quotes,
// control characters as CHR(n) joined with "||"; NUL is dropped.
QString SQLQuote(const QString &text);
// "*" and "?" masks, case-sensitive, no classes, no escapes.
bool MatchesMask(const QString &text, const QString &mask);
// "include|exclude": the text must match a non-empty include part and must
// not match a non-empty exclude part.
bool MatchesFilter(const QString &text, const QString &filter);
bool MatchesFilterIgnoreCase(const QString &text, const QString &filter);

// ---- Fixed date and time forms (independent of regional settings) ----

QString DateToStrYMD(const QDate &date);               // YYYY-MM-DD
QString TimeToStrHMS(const QTime &time);               // HH:MM:SS
QString DateTimeToStrYMDHMS(const QDateTime &moment);  // YYYY-MM-DD HH:MM:SS
// Parts that are not numbers are taken from the clock; a text of the wrong
// length or an impossible value gives the clock's current date and time.
QDateTime StrToDateYMD(const QString &text);   // the date at midnight
QDateTime StrToTimeHMS(const QString &text);   // the time on TimeOnlyDate()
QDateTime StrToDateTimeYMDHMS(const QString &text);
// The day a time-only value sits on (the class library's day zero).
QDate TimeOnlyDate();
// "mm:ss", "hh:mm:ss" when there are hours, prefixed by "dd " when there are
// days.
QString SecondsToDuration(qint64 seconds);
// With quote: the format's leading and trailing quote characters are kept
// around the moment formatted with the rest. Format letters: d dd ddd dddd
// ddddd dddddd, m mm mmm mmmm (minutes right after h/hh), yy yyyy, h hh,
// n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, "/" ":", quoted literals.
// Without quote: the system's date-time text in apostrophes.
QString FormatDateTimeQuoted(bool quote, const QString &format, const QDateTime &moment);

// ---- Integer lists ----

// A list of 32-bit integers with a ";"-separated text form (device ids,
// column widths). Get and Put outside the list throw std::out_of_range.
class TIntegers {
public:
    int Count() const { return int(Items.size()); }
    void Clear() { Items.clear(); }
    qint32 Get(int index) const;
    void Put(int index, qint32 value);
    int Add(qint32 value);
    void Insert(int index, qint32 value);
    int IndexOf(qint32 value) const;
    // "1;2;3", no trailing ";"; an empty list gives "".
    QString GetText() const;
    // Empty pieces are skipped; a piece that is not a number becomes -1.
    void SetText(const QString &text);

private:
    QList<qint32> Items;
};

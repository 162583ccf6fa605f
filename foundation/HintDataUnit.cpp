#include "HintDataUnit.h"

#include "MyStrUnit.h"

#include <QStringList>

namespace {

// Index 0 is no key: text under it is dropped.
enum HintKey { kNone, kImageFileName, kImages, kImageIndex, kAddress, kIPAddress, kStatus, kError, kText };

const char *const kKeyNames[] = {"None",   "ImageFileName", "Images", "ImageIndex", "Address",
                                 "IPAddress", "Status",     "Error",  "Text"};

int KeyIndex(QStringView name)
{
    for (int i = 0; i <= kText; ++i)
        if (name == QLatin1String(kKeyNames[i]))
            return i;
    return -1;
}

const QLatin1String kCrLf("\r\n");

// A value line starting with "~" would read back as a key of its own; a
// leading blank keeps it inside the value.
QString GuardValueLines(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('~') && i > 0
            && (value.at(i - 1) == QLatin1Char('\r') || value.at(i - 1) == QLatin1Char('\n')))
            out += QLatin1Char(' ');
        out += c;
    }
    return out;
}

// A value as reading it back gives it. "|" is a separator to the tool-tip
// mechanism and becomes a blank, and the reader drops blanks and control
// characters at a value's end: a value ending in "|" would otherwise read back
// shorter than written and change again at the next save.
QString WrittenValue(const QString &value)
{
    QString v = GuardValueLines(value);
    v.replace(QLatin1Char('|'), QLatin1Char(' '));
    return TrimRightCtl(v);
}

// False when the value reads back empty and so is left out.
bool AppendLine(QString &hint, int key, const QString &value)
{
    const QString v = WrittenValue(value);
    if (v.isEmpty())
        return false;
    hint += QLatin1Char('~') + QLatin1String(kKeyNames[key]) + QLatin1Char(':') + v + kCrLf;
    return true;
}

} // namespace

void THintData::Clear()
{
    *this = THintData();
}

QString THintData::ToHint() const
{
    QString hint;
    AppendLine(hint, kImageFileName, ImageFileName);
    if (ImageIndex >= 0 && AppendLine(hint, kImages, Images))
        AppendLine(hint, kImageIndex, QString::number(ImageIndex));
    AppendLine(hint, kAddress, Address);
    AppendLine(hint, kIPAddress, IPAddress);
    AppendLine(hint, kStatus, Status);
    if (Error)
        AppendLine(hint, kError, QStringLiteral("1"));
    AppendLine(hint, kText, Text);
    return hint;
}

void THintData::FromHint(const QString &hint)
{
    Clear();
    int key = kNone;
    QString acc;
    auto store = [&] {
        const QString v = TrimRightCtl(acc);
        bool ok = false;
        switch (key) {
        case kImageFileName: ImageFileName = v; break;
        case kImages: Images = v; break;
        case kImageIndex: {
            const int n = v.toInt(&ok, 10);
            ImageIndex = ok ? n : -1;
            break;
        }
        case kAddress: Address = v; break;
        case kIPAddress: IPAddress = v; break;
        case kStatus: Status = v; break;
        case kError: Error = v == QLatin1String("1"); break;
        case kText: Text = v; break;
        default: break;
        }
    };
    for (const QString &line : SplitLines(hint)) {
        const qsizetype colon = line.startsWith(QLatin1Char('~')) ? line.indexOf(QLatin1Char(':')) : -1;
        const int next = colon > 0 ? KeyIndex(QStringView(line).mid(1, colon - 1)) : -1;
        if (next >= 0) {
            store();
            key = next;
            acc = line.mid(colon + 1);
        } else {
            acc += line;
        }
        acc += kCrLf;
    }
    store();
}

bool IsStructuredHint(const QString &text)
{
    return !text.isEmpty() && text.front() == QLatin1Char('~');
}

QString PlainTagText(const QString &text)
{
    QString plain = text;
    for (const char *tag : {"<b>", "</b>", "<i>", "</i>", "<u>", "</u>"})
        plain.remove(QLatin1String(tag));
    return plain;
}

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

void AppendLine(QString &hint, int key, const QString &value)
{
    if (value.isEmpty())
        return;
    hint += QLatin1Char('~') + QLatin1String(kKeyNames[key]) + QLatin1Char(':') + GuardValueLines(value) + kCrLf;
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
    if (!Images.isEmpty() && ImageIndex >= 0) {
        AppendLine(hint, kImages, Images);
        AppendLine(hint, kImageIndex, QString::number(ImageIndex));
    }
    AppendLine(hint, kAddress, Address);
    AppendLine(hint, kIPAddress, IPAddress);
    AppendLine(hint, kStatus, Status);
    if (Error)
        AppendLine(hint, kError, QStringLiteral("1"));
    AppendLine(hint, kText, Text);
    // The tool-tip mechanism treats "|" as a separator.
    hint.replace(QLatin1Char('|'), QLatin1Char(' '));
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

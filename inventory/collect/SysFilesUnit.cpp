#include "SysFilesUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SysFilesUnit {

QString RootPath(const QString &root, const QString &relative)
{
    QString base = root.isEmpty() ? QStringLiteral("/") : root;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString rel = relative;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return base + rel;
}

QByteArray ReadHead(const QString &path, qint64 maxBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Files of /proc and /sys report no size: read until the end or the limit.
    QByteArray bytes;
    char buffer[4096];
    while (bytes.size() < maxBytes) {
        const qint64 n = f.read(buffer, std::min<qint64>(qint64(sizeof buffer), maxBytes - bytes.size()));
        if (n <= 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    return bytes;
}

QString ReadValue(const QString &path)
{
    const QByteArray bytes = ReadHead(path, 4096);
    const qsizetype end = bytes.indexOf('\n');
    return QString::fromUtf8(end >= 0 ? bytes.left(end) : bytes).trimmed();
}

QStringList SortedEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                  QDir::Name);
}

bool Exists(const QString &path)
{
    return QFileInfo::exists(path);
}

QString CleanText(const QString &text)
{
    QString r = text.trimmed();
    for (QChar &c : r) {
        if (c.unicode() < 32)
            c = QLatin1Char('?');
    }
    return r;
}

} // namespace SysFilesUnit

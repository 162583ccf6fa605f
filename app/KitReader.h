#pragma once
// The reader of a distribution kit, as the installer stub takes it from its
// own file: the kit's signature, then records of a name and a content, then
// the checksum of everything before it. Qt Core only, as the stub is.
#include "ProductUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace KitReader {

// Built at run time, so that this program's own bytes never hold the
// header it looks for: the first one in the file is the kit's.
inline QByteArray KitHeader()
{
    return QByteArray("Tarnwell Software Setup Signature").toUpper() + QByteArray("\x00\x05", 2) + Product::Version.toLatin1() + '0';
}

inline quint32 u32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

// Of the first length bytes; the kit's last four bytes hold it.
inline quint32 Checksum(const QByteArray &b, qsizetype length)
{
    quint32 sum = 0x12345678u;
    for (qsizetype i = 0; i < length; ++i)
        sum ^= quint32(quint8(b[i])) << (8 * (i % 4));
    return sum;
}

struct TRecord {
    QList<QByteArray> Parts; // the name's folders and file, checked
    qsizetype At = 0;        // the content within the kit
    qsizetype Size = 0;
};

// The name's parts when it names a file inside the folder: relative, "\"
// or "/" between parts, none of them empty, "." or "..".
inline bool splitName(const QByteArray &name, QList<QByteArray> &parts)
{
    QByteArray n = name;
    n.replace('\\', '/');
    if (n.isEmpty() || n.startsWith('/') || n.contains('\0') || (n.size() >= 2 && n[1] == ':'))
        return false;
    parts = n.split('/');
    for (const QByteArray &p : parts) {
        if (p.isEmpty() || p == "." || p == "..")
            return false;
    }
    return true;
}

// Reads the kit's records; empty problem when it checks out. Every record
// then lies within the kit and names a file inside the folder.
inline QString ReadKit(const QByteArray &kit, QList<TRecord> &records)
{
    const QByteArray header = KitHeader();
    const qsizetype start = kit.indexOf(header);
    if (start < 0)
        return QStringLiteral("no kit follows this program (the signature is missing)");
    const qsizetype end = kit.size() - 4;
    if (end < start + header.size())
        return QStringLiteral("the kit is cut short");
    if (u32(kit, end) != Checksum(kit, end))
        return QStringLiteral("the kit is damaged (its checksum does not match)");
    qsizetype at = start + header.size();
    while (at < end) {
        if (end - at < 8)
            return QStringLiteral("the kit is damaged (a record is cut at byte %1)").arg(at);
        const qsizetype nameLength = u32(kit, at);
        const qsizetype contentLength = u32(kit, at + 4);
        at += 8;
        if (nameLength > end - at || contentLength > end - at - nameLength)
            return QStringLiteral("the kit is damaged (a record is cut at byte %1)").arg(at);
        const QByteArray name = kit.mid(at, nameLength);
        TRecord r;
        if (!splitName(name, r.Parts))
            return QStringLiteral("the kit names a file outside the folder: \"%1\"").arg(QString::fromUtf8(name));
        r.At = at + nameLength;
        r.Size = contentLength;
        records.append(r);
        at += nameLength + contentLength;
    }
    return {};
}

} // namespace KitReader

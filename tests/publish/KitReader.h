#pragma once
// Reads a distribution kit the way an installer would: the stub of known
// length, the signature, the header, the records up to the last four
// bytes, and the checksum, summed here on its own.
#include <QByteArray>
#include <QList>
#include <QString>

namespace kittest {

struct TRecord {
    QByteArray Name;
    QByteArray Content;
    bool operator==(const TRecord &) const = default;
};

struct TKit {
    QByteArray Stub;
    QList<TRecord> Records;
    QString Problem; // empty when the kit read cleanly
};

inline quint32 U32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

inline QByteArray Le32(quint32 v)
{
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    return QByteArray(bytes, 4);
}

// The start value 12345678 hex; byte i goes in shifted left by 8 * (i mod 4).
inline quint32 Sum(const QByteArray &b, qsizetype length)
{
    quint32 sum = 0x12345678u;
    for (qsizetype i = 0; i < length; ++i)
        sum ^= quint32(quint8(b[i])) << (8 * (i % 4));
    return sum;
}

inline TKit ReadKit(const QByteArray &kit, qsizetype stubSize)
{
    TKit out;
    const QByteArray header = QByteArray("TARNWELL SOFTWARE SETUP SIGNATURE") + '\0' + '\x05' + "5.0.1" + '0';
    if (kit.size() < stubSize + header.size() + 4) {
        out.Problem = QStringLiteral("too short");
        return out;
    }
    out.Stub = kit.left(stubSize);
    if (kit.mid(stubSize, header.size()) != header) {
        out.Problem = QStringLiteral("bad signature or header");
        return out;
    }
    const qsizetype end = kit.size() - 4;
    qsizetype at = stubSize + header.size();
    while (at < end) {
        if (end - at < 8) {
            out.Problem = QStringLiteral("record header cut at %1").arg(at);
            return out;
        }
        const quint32 nameLength = U32(kit, at);
        const quint32 contentLength = U32(kit, at + 4);
        at += 8;
        if (qsizetype(nameLength) + qsizetype(contentLength) > end - at) {
            out.Problem = QStringLiteral("record cut at %1").arg(at);
            return out;
        }
        out.Records.append({kit.mid(at, nameLength), kit.mid(at + nameLength, contentLength)});
        at += qsizetype(nameLength) + qsizetype(contentLength);
    }
    if (U32(kit, end) != Sum(kit, end))
        out.Problem = QStringLiteral("checksum");
    return out;
}

inline QList<QByteArray> Names(const TKit &kit)
{
    QList<QByteArray> names;
    for (const TRecord &r : kit.Records)
        names << r.Name;
    return names;
}

} // namespace kittest

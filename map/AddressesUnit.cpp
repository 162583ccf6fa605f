#include "AddressesUnit.h"

#include "HintDataUnit.h"
#include "LanguageUnit.h"
#include "MapIndexUnit.h"
#include "MyStrUnit.h"

#include <QVarLengthArray>

QString TAddress::GetHint() const
{
    THintData hint;
    hint.Error = !Alive;
    hint.Address = Address;
    if (!StatusText.isEmpty())
        hint.Text = QStringLiteral("<b>") + Msg(QStringLiteral("Status")) + QStringLiteral("</b>: ") + StatusText;
    return hint.ToHint();
}

void TAddresses::Assign(const TAddresses &source)
{
    if (&source == this)
        return;
    Clear();
    for (const TAddress *item : source)
        Add(std::make_unique<TAddress>(*item));
}

TAddress *TAddresses::AddAddress(const QString &text)
{
    auto item = std::make_unique<TAddress>();
    item->Address = text;
    return Add(std::move(item));
}

QString TAddresses::GetAddressesAsStr() const
{
    QStringList list;
    for (const TAddress *item : *this)
        list.append(item->Address);
    return list.join(QStringLiteral("; "));
}

void TAddresses::SetAddressesFromStr(const QString &text)
{
    Clear();
    TTextIndex seen;
    for (const QString &piece : text.split(QLatin1Char(';'))) {
        // Control characters go with the blanks: at the end of the line the
        // file's reader drops them, so an address kept with them would not
        // come back from the map file it is saved to.
        const QString token = TrimCtl(piece);
        if (!token.isEmpty() && seen.AddUnique(token))
            AddAddress(token);
    }
}

QString TAddresses::GetPositionsAsStr() const
{
    QList<QPoint> points;
    for (const TAddress *item : *this)
        points.append(QPoint(item->X, item->Y));
    return FormatPointGroups(points);
}

void TAddresses::SetPositionsFromStr(const QString &text)
{
    if (Count() == 0)
        return;
    const QList<QPoint> points = ParsePointGroups(text, Count());
    // The markers are part of where their device draws.
    MapIndex::Touch();
    for (int i = 0; i < int(points.size()); ++i) {
        Get(i)->X = points[i].x();
        Get(i)->Y = points[i].y();
    }
}

namespace {

// The characters of one number of a group, as read so far.
using TGroupDigits = QVarLengthArray<QChar, 16>;

int groupNumber(const TGroupDigits &digits)
{
    bool ok = false;
    const int n = QStringView(digits.constData(), digits.size()).toInt(&ok);
    return ok ? n : 0;
}

} // namespace

QList<QPoint> ParsePointGroups(const QString &text, int maxCount)
{
    // A line's nodes and a device's markers are read for every one of
    // them when a map opens: the digits gather in place, not in strings.
    QList<QPoint> points;
    TGroupDigits x, y;
    bool inY = false;
    for (const QChar c : text) {
        if (maxCount >= 0 && points.size() >= maxCount)
            break;
        if (c == QLatin1Char('[')) {
            x.clear();
            y.clear();
            inY = false;
        } else if (c == QLatin1Char(';')) {
            inY = true;
        } else if (c == QLatin1Char(']')) {
            points.append(QPoint(groupNumber(x), groupNumber(y)));
            x.clear();
            y.clear();
            inY = false;
        } else if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')) {
            // Only ASCII digits make a number; other digit characters are text.
            (inY ? y : x).append(c);
        }
    }
    return points;
}

QString FormatPointGroups(const QList<QPoint> &points)
{
    QString out;
    for (const QPoint &p : points) {
        out += QLatin1Char('[');
        AppendNumber(out, p.x());
        out += QLatin1Char(';');
        AppendNumber(out, p.y());
        out += QLatin1Char(']');
    }
    return out;
}

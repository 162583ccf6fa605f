#include "AddressesUnit.h"

#include "HintDataUnit.h"
#include "MyStrUnit.h"

QString TAddress::GetHint() const
{
    THintData hint;
    hint.Error = !Alive;
    hint.Address = Address;
    if (!StatusText.isEmpty())
        hint.Text = QStringLiteral("<b>Status</b>: ") + StatusText;
    return hint.ToHint();
}

TAddress *TAddresses::Get(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return Items[size_t(index)].get();
}

void TAddresses::Add(std::unique_ptr<TAddress> address)
{
    if (address)
        Items.push_back(std::move(address));
}

std::unique_ptr<TAddress> TAddresses::Delete(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    std::unique_ptr<TAddress> item = std::move(Items[size_t(index)]);
    Items.erase(Items.begin() + index);
    return item;
}

void TAddresses::Assign(const TAddresses &source)
{
    if (&source == this)
        return;
    Items.clear();
    for (const auto &item : source.Items)
        Items.push_back(std::make_unique<TAddress>(*item));
}

TAddress *TAddresses::AddAddress(const QString &text)
{
    auto item = std::make_unique<TAddress>();
    item->Address = text;
    Items.push_back(std::move(item));
    return Items.back().get();
}

QString TAddresses::GetAddressesAsStr() const
{
    QStringList list;
    for (const auto &item : Items)
        list.append(item->Address);
    return list.join(QStringLiteral("; "));
}

void TAddresses::SetAddressesFromStr(const QString &text)
{
    Items.clear();
    QStringList seen;
    for (const QString &piece : text.split(QLatin1Char(';'))) {
        const QString token = TrimSpaces(piece);
        if (token.isEmpty() || seen.contains(token, Qt::CaseInsensitive))
            continue;
        seen.append(token);
        AddAddress(token);
    }
}

QString TAddresses::GetPositionsAsStr() const
{
    QList<QPoint> points;
    for (const auto &item : Items)
        points.append(QPoint(item->X, item->Y));
    return FormatPointGroups(points);
}

void TAddresses::SetPositionsFromStr(const QString &text)
{
    if (Items.empty())
        return;
    const QList<QPoint> points = ParsePointGroups(text, Count());
    for (qsizetype i = 0; i < points.size(); ++i) {
        Items[size_t(i)]->X = points[i].x();
        Items[size_t(i)]->Y = points[i].y();
    }
}

namespace {

int groupNumber(const QString &digits)
{
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

QList<QPoint> ParsePointGroups(const QString &text, int maxCount)
{
    QList<QPoint> points;
    QString x, y;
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
        } else if (c.isDigit() || c == QLatin1Char('-')) {
            // Only ASCII digits make a number; other digit characters are text.
            if (c.unicode() > 127)
                continue;
            (inY ? y : x).append(c);
        }
    }
    return points;
}

QString FormatPointGroups(const QList<QPoint> &points)
{
    QString out;
    for (const QPoint &p : points)
        out += QLatin1Char('[') + QString::number(p.x()) + QLatin1Char(';') + QString::number(p.y()) +
               QLatin1Char(']');
    return out;
}

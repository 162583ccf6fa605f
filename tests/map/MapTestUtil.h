#pragma once
// Fixed text metrics for the map tests: 6 pixels per character of the widest
// line, 13 pixels per line.
#include "MainWindowHooks.h"

#include <QStringList>

namespace maptest {

class TFixedMeasurer : public IMapTextMeasurer {
public:
    QSize TextExtent(const FontSpec &, const QString &text) const override
    {
        QString t = text;
        t.remove(QLatin1Char('\r'));
        int widest = 0;
        const QStringList lines = t.split(QLatin1Char('\n'));
        for (const QString &line : lines)
            widest = std::max(widest, int(line.size()) * 6);
        return QSize(widest, int(lines.size()) * 13);
    }
};

// Installs the fixed measurer for the lifetime of the object.
struct TMeasurerScope {
    TFixedMeasurer measurer;
    TMeasurerScope() { MapHooks::SetTextMeasurer(&measurer); }
    ~TMeasurerScope() { MapHooks::SetTextMeasurer(nullptr); }
};

} // namespace maptest

#pragma once
// Product identity shown in captions, reports and file names.
#include <QString>

namespace Product {
inline const QString Name = QStringLiteral("Tarnwell Vantel");   // caption of every box
inline const QString Version = QStringLiteral("5.0.1");
inline const QString ShortName = QStringLiteral("Quorvel");      // program and settings file stem
inline const QString ExeName = QStringLiteral("quorvel");        // the executable on Linux
// The maker's web site until another is set, and its page of the maker's
// other programs under it.
inline const QString DefaultWebSite = QStringLiteral("http://www.quorvel.example/");
inline const QString ProductsPage = QStringLiteral("products.htm");
// The page the kit's stub shows for "/p".
inline QString ProductsPageURL()
{
    return DefaultWebSite + (DefaultWebSite.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
           ProductsPage;
}
} // namespace Product

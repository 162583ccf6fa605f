/*
 * Lists the ODBC drivers and data sources the driver manager knows, and builds connection strings
 * that name one of them. Both lists come from one enumerate helper that opens an ODBC 3
 * environment, fetches the first entry, then the next ones until a fetch fails, and frees the
 * environment. Names are decoded, trimmed and kept once each, blank ones dropped. The string
 * builders brace values as ODBC connection strings require, doubling any closing brace.
 */
#include "OdbcSourcesUnit.h"

#include "TextCodecUnit.h"

#include <sql.h>
#include <sqlext.h>

namespace {

// One enumeration of the driver manager: what fetch returns for the first
// entry and then each next one, until it reports no more.
template <class Fetch>
QStringList enumerate(Fetch fetch)
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    // The version is set before any fetch; its result is not checked.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[512];
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        SQLSMALLINT length = 0;
        // The loop ends on SQL_NO_DATA and on any error alike.
        if (!SQL_SUCCEEDED(fetch(env, direction, name, SQLSMALLINT(sizeof name), &length)))
            break;
        // A truncated name reports its full length, so the count is clamped to the buffer, e.g.
        // 700 becomes 511.
        const int size = qBound(0, int(length), int(sizeof name) - 1);
        const QString text = TextCodecUnit::DecodeText(QByteArray(reinterpret_cast<const char *>(name), size)).trimmed();
        if (!text.isEmpty() && !names.contains(text))
            names.append(text);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

// A value in braces when it holds what would end or open one.
QString odbcValue(const QString &value)
{
    // "My DSN" stays as it is; "a;b" becomes "{a;b}" and "x}y" becomes "{x}}y}".
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}'))
        && value.trimmed() == value && !value.contains(QLatin1Char('=')))
        return value;
    return QLatin1Char('{') + QString(value).replace(QStringLiteral("}"), QStringLiteral("}}")) + QLatin1Char('}');
}

} // namespace

namespace OdbcSourcesUnit {

QStringList Drivers()
{
    return enumerate([](SQLHENV env, SQLUSMALLINT direction, SQLCHAR *name, SQLSMALLINT size, SQLSMALLINT *length) {
        // The attributes buffer only satisfies the call; its contents are discarded.
        SQLCHAR attributes[2048];
        SQLSMALLINT attributesLength = 0;
        return SQLDrivers(env, direction, name, size, length, attributes, SQLSMALLINT(sizeof attributes),
                          &attributesLength);
    });
}

QStringList DataSources()
{
    return enumerate([](SQLHENV env, SQLUSMALLINT direction, SQLCHAR *name, SQLSMALLINT size, SQLSMALLINT *length) {
        SQLCHAR description[1024];
        SQLSMALLINT descriptionLength = 0;
        return SQLDataSources(env, direction, name, size, length, description, SQLSMALLINT(sizeof description),
                              &descriptionLength);
    });
}

QString DriverConnectionString(const QString &driver)
{
    // Driver names hold blanks as a rule: always braced.
    return QStringLiteral("Driver={") + QString(driver).replace(QStringLiteral("}"), QStringLiteral("}}"))
           + QStringLiteral("};");
}

QString DataSourceConnectionString(const QString &dataSource)
{
    return QStringLiteral("DSN=") + odbcValue(dataSource) + QLatin1Char(';');
}

} // namespace OdbcSourcesUnit

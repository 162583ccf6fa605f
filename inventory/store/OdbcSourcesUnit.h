#pragma once
// The ODBC drivers and data sources the driver manager knows (its
// odbcinst.ini and the system's and user's odbc.ini), offered by the
// connection editor.
#include <QStringList>

namespace OdbcSourcesUnit {

// Driver names in the driver manager's order.
QStringList Drivers();
// Data-source names, the user's and the system's, in the driver manager's order.
QStringList DataSources();
// The start of a connection string for the driver or the data source, the
// name in braces where ODBC needs them.
QString DriverConnectionString(const QString &driver);
QString DataSourceConnectionString(const QString &dataSource);

} // namespace OdbcSourcesUnit

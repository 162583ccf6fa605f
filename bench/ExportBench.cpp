// Exports a store of N computers (default 5000) with S programs each
// (default 250), held in memory, into a SQLite database through ODBC as
// the database export does it (the table-creation script, then the fifteen
// tables), and prints the wall time with the rows written. The database is
// the default one the connection editor proposes, in a scratch program
// folder. Goal: under 30 s for the defaults.
//
//   bench/bench_export [N] [S]      (N at most 100000, S at most 5000)
#include "GeneratedStore.h"
#include "InventoryDatabaseUnit.h"
#include "InventoryExportUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int computers = 0;
    int software = 0;
    if (!generated::readSizes(argc, argv, "bench_export", computers, software))
        return 2;
    QTemporaryDir box;
    if (!box.isValid())
        return 1;
    generated::openStore(box.path());
    for (int i = 0; i < computers; ++i)
        generated::fillRecord(*InventoryDataUnit::InventoryDatas().AddNew(generated::inventory(i, software)), i);

    QFile script(QStringLiteral(QUORVEL_TEMPLATES "/SQL.sql"));
    if (!script.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no table-creation script\n");
        return 1;
    }
    const QString connection = InventoryDatabaseUnit::DefaultConnectionString();
    TDatabaseExport run;
    bool ok = false;
    QString message;
    QObject::connect(&run, &TDatabaseExport::Finished, [&](bool result, const QString &text) {
        ok = result;
        message = text;
        app.quit();
    });
    QElapsedTimer timer;
    timer.start();
    run.Start(connection, QString::fromUtf8(script.readAll()));
    app.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok || !message.isEmpty()) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(message));
        return 1;
    }

    qint64 rows = 0;
    QStringList counts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("count"));
        db.setDatabaseName(connection);
        if (db.open()) {
            for (const TExportTableDef &t : InventoryExportUnit::Tables()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t.Name));
                const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
                rows += n;
                counts << QStringLiteral("%1 %2").arg(QLatin1String(t.Name)).arg(n);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    std::printf("database export of %d computers (%d programs each) to SQLite through ODBC: %.2f s, %lld rows "
                "(%.0f rows/s)\n  %s\n",
                computers, software, seconds, rows, double(rows) / seconds, qPrintable(counts.join(QStringLiteral(", "))));

    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();
    return 0;
}

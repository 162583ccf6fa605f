/*
 * Starts a throwaway PostgreSQL server for the tests and gives them its port, a connection string,
 * and createdb and psql runs against it. Start must come first. It finds the tools through
 * pg_config and initialises a cluster in a temporary folder as the postgres account through
 * unshare. It then launches the server on a free loopback port, polls pg_isready until the server
 * answers, and creates the inv database. The other tools reach the server over TCP as the
 * trust-authenticated user inv. Stop, also run by the destructor, shuts the server down before the
 * temporary folder is removed.
 */
#pragma once
// A private PostgreSQL cluster on 127.0.0.1 for the database tests: made
// in a folder of its own, its server a child of the test, stopped and
// removed at the end. The server refuses to run as root, so it runs in a
// nested user namespace that maps this uid to the "postgres" account; that
// works inside the suite's namespace and outside it alike.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>

namespace storetest {

class PostgresPeer {
public:
    // Stop runs in the destructor body, so the server is down before the members are destroyed and
    // dir_ removes its data folder.
    ~PostgresPeer() { Stop(); }

    // False with the reason when the tools are missing or the server does
    // not come up.
    bool Start(QString &why)
    {
        QProcess config;
        config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
        if (!config.waitForFinished(10000) || config.exitCode() != 0) {
            why = QStringLiteral("pg_config is not installed");
            return false;
        }
        // pg_config prints the folder followed by a line end; trimmed and given a slash, bin_
        // becomes the prefix of every tool name used below.
        bin_ = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed() + QLatin1Char('/');
        if (!QFileInfo(bin_ + QStringLiteral("postgres")).isExecutable() ||
            QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()) {
            why = QStringLiteral("the PostgreSQL server or unshare is not installed");
            return false;
        }
        if (!dir_.isValid()) {
            why = QStringLiteral("no temporary folder");
            return false;
        }
        // The cluster lives in a data subfolder that initdb creates; the server log and socket go
        // in the folder above it.
        const QString data = dir_.path() + QStringLiteral("/data");
        QString out;
        // Trust authentication with the superuser inv means createdb, psql and the connection
        // string need no password. The C locale and UTF8 keep sorting and encoding independent of
        // the host's settings.
        if (!run(asPostgres({bin_ + QStringLiteral("initdb"), QStringLiteral("-A"), QStringLiteral("trust"),
                             QStringLiteral("-U"), QStringLiteral("inv"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                             QStringLiteral("--locale=C"), QStringLiteral("-D"), data}),
                 60000, out)) {
            why = QStringLiteral("initdb failed: ") + out;
            return false;
        }
        // The port is picked before launch and handed to the server with -p; every later command
        // reads it from Port.
        Port = freePort();
        server_ = std::make_unique<QProcess>();
        server_->setProcessChannelMode(QProcess::MergedChannels);
        // Merged server output goes to server.log inside the temporary folder, so it disappears
        // with the folder.
        server_->setStandardOutputFile(dir_.path() + QStringLiteral("/server.log"));
        // -k puts the Unix socket in the temporary folder instead of a system folder; fsync=off
        // speeds up writes to a cluster that is thrown away anyway.
        const QStringList args = asPostgres({bin_ + QStringLiteral("postgres"), QStringLiteral("-D"), data,
                                             QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
                                             QStringLiteral("-p"), QString::number(Port), QStringLiteral("-k"),
                                             dir_.path(), QStringLiteral("-c"), QStringLiteral("fsync=off")});
        server_->start(args.first(), args.mid(1));
        if (!server_->waitForStarted(10000)) {
            why = QStringLiteral("the server did not start");
            return false;
        }
        // Up to 120 polls with 250 ms pauses, so at least 30 seconds of waiting, plus up to 5
        // seconds per pg_isready. pg_isready runs without unshare because it only connects over
        // TCP.
        for (int i = 0; i < 120; ++i) {
            if (run({bin_ + QStringLiteral("pg_isready"), QStringLiteral("-q"), QStringLiteral("-h"),
                     QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(Port)},
                    5000, out))
                return CreateDatabase(QStringLiteral("inv"), why);
            // A server that has exited will never answer, so the loop stops early instead of
            // spending every try.
            if (server_->state() != QProcess::Running)
                break;
            QThread::msleep(250);
        }
        why = QStringLiteral("the server did not get ready");
        return false;
    }

    // Runs createdb over TCP as inv; on failure the tool's merged output becomes the reason in
    // why.
    bool CreateDatabase(const QString &name, QString &why)
    {
        QString out;
        if (run({bin_ + QStringLiteral("createdb"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                 QStringLiteral("-p"), QString::number(Port), QStringLiteral("-U"), QStringLiteral("inv"), name},
                30000, out))
            return true;
        why = QStringLiteral("createdb failed: ") + out;
        return false;
    }

    // psql on a database with a script file; the output in out.
    bool Psql(const QString &database, const QString &file, bool stopOnError, QString &out)
    {
        // -X ignores any psqlrc file, so local settings cannot change the output. With stopOnError
        // false, psql keeps running the script past failing statements.
        return run({bin_ + QStringLiteral("psql"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(Port), QStringLiteral("-U"),
                    QStringLiteral("inv"), QStringLiteral("-d"), database, QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=") + (stopOnError ? QLatin1Char('1') : QLatin1Char('0')),
                    QStringLiteral("-f"), file},
                   60000, out);
    }

    // Builds an ODBC-style string for the PostgreSQL Unicode driver with no password, since the
    // cluster trusts local connections. Port stays 0 until Start has picked one.
    QString ConnectionString(const QString &database = QStringLiteral("inv")) const
    {
        return QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=%2;Uid=inv")
            .arg(Port)
            .arg(database);
    }

    void Stop()
    {
        if (!server_)
            return;
        // SIGINT asks the PostgreSQL server for a fast shutdown; if the process has not ended
        // within 30 seconds, QProcess::kill forces it.
        if (server_->state() == QProcess::Running) {
            ::kill(pid_t(server_->processId()), SIGINT);
            if (!server_->waitForFinished(30000)) {
                server_->kill();
                server_->waitForFinished(5000);
            }
        }
        // Resetting server_ makes any later Stop, such as the destructor's after an explicit call,
        // return at once.
        server_.reset();
    }

    int Port = 0;

private:
    // Prepends in reverse order, so {initdb, ...} becomes {unshare, --user, --map-user=postgres,
    // --map-group=postgres, initdb, ...}. The callers then take the first item as the program to
    // start.
    static QStringList asPostgres(QStringList command)
    {
        command.prepend(QStringLiteral("--map-group=postgres"));
        command.prepend(QStringLiteral("--map-user=postgres"));
        command.prepend(QStringLiteral("--user"));
        command.prepend(QStringLiteral("unshare"));
        return command;
    }
    // Runs a command with merged output and waits up to ms milliseconds. out receives whatever was
    // printed, even on a timeout, and a timed-out process is killed. Returns true only for a
    // normal exit with code 0.
    static bool run(const QStringList &command, int ms, QString &out)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command.first(), command.mid(1));
        const bool done = p.waitForFinished(ms);
        out = QString::fromLocal8Bit(p.readAll());
        if (!done) {
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static int freePort()
    {
        QTcpServer probe;
        // Port 0 lets the system pick an unused port; the probe closes when it goes out of scope,
        // and only the number is kept.
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QString bin_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> server_;
};

} // namespace storetest

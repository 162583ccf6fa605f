#pragma once
// The FTP peer of the tests (peers/ftp_server.py) on 127.0.0.1 and a free
// port: one user with full rights on a private folder, stopped with the
// object. With a log file, every command and reply is written there.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testutil {

class TFtpPeer {
public:
    // extra: further options of the peer (e.g. "--rate", "1024").
    TFtpPeer(const QString &user, const QString &password, const QString &logFile = QString(),
             const QStringList &extra = {})
    {
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral(QUORVEL_PEERS) + QStringLiteral("/ftp_server.py"), QStringLiteral("--root"),
                         root_.path(), QStringLiteral("--user"), user, QStringLiteral("--password"), password};
        if (!logFile.isEmpty())
            args << QStringLiteral("--log") << logFile;
        args << extra;
        server_.start(QStringLiteral("/usr/bin/python3"), args);
        if (!server_.waitForStarted(10000))
            return;
        while (!server_.canReadLine()) {
            if (!server_.waitForReadyRead(30000))
                return;
        }
        port_ = server_.readLine().trimmed().toInt();
    }
    ~TFtpPeer()
    {
        server_.kill();
        server_.waitForFinished(10000);
    }
    TFtpPeer(const TFtpPeer &) = delete;
    TFtpPeer &operator=(const TFtpPeer &) = delete;

    // 0 when the peer did not start or report its port.
    int Port() const { return port_; }
    // The folder the peer serves.
    QString Root() const { return root_.path(); }

private:
    QTemporaryDir root_;
    QProcess server_;
    int port_ = 0;
};

} // namespace testutil

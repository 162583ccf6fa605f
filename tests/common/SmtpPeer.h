#pragma once
// The SMTP peers of the tests on 127.0.0.1 and a free port, stopped with the
// object: peers/smtp_server.py (a real server that reports each message and
// log-in as a JSON line) and peers/smtp_script.py (one connection answered
// from a list of replies, reporting the bytes it got).
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace testutil {

class TPythonPeer {
public:
    TPythonPeer(const QString &script, const QStringList &args)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(QUORVEL_PEERS) + QLatin1Char('/') + script} + args);
        if (!process_.waitForStarted(10000))
            return;
        port_ = ReadLine(30000).trimmed().toInt();
    }
    ~TPythonPeer()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    TPythonPeer(const TPythonPeer &) = delete;
    TPythonPeer &operator=(const TPythonPeer &) = delete;

    // 0 when the peer did not start or report its port.
    int Port() const { return port_; }

    // The next line the peer prints; empty after the time-out.
    QByteArray ReadLine(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() || !process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                return process_.canReadLine() ? process_.readLine() : QByteArray();
        }
        return process_.readLine();
    }

private:
    QProcess process_;
    int port_ = 0;
};

class TSmtpPeer : public TPythonPeer {
public:
    explicit TSmtpPeer(const QStringList &args = {}) : TPythonPeer(QStringLiteral("smtp_server.py"), args) {}

    // Every event printed until quietMs pass without one.
    std::vector<QJsonObject> Events(int quietMs = 1500)
    {
        std::vector<QJsonObject> events;
        for (;;) {
            const QByteArray line = ReadLine(quietMs);
            if (line.isEmpty())
                return events;
            events.push_back(QJsonDocument::fromJson(line).object());
        }
    }
};

class TScriptedSmtpPeer : public TPythonPeer {
public:
    explicit TScriptedSmtpPeer(const QStringList &replies) : TPythonPeer(QStringLiteral("smtp_script.py"), replies) {}

    // What the client sent, once it has gone.
    QByteArray Received(int timeoutMs = 10000) { return QByteArray::fromHex(ReadLine(timeoutMs).trimmed()); }
};

// peers/smtp_trickle.py: every connection gets a greeting that never ends,
// a byte at a time; ReadLine gives "open N" and "closed N" as connections
// come and go.
class TTrickleSmtpPeer : public TPythonPeer {
public:
    TTrickleSmtpPeer() : TPythonPeer(QStringLiteral("smtp_trickle.py"), {}) {}
};

} // namespace testutil

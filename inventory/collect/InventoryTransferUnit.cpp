#include "InventoryTransferUnit.h"

#include "InventoryRecordUnit.h"
#include "ResolveUnit.h"
#include "SysUnit.h"
#include "TcpClient.h"

#include <chrono>

#include <cerrno>
#include <netinet/in.h>

namespace {

using Clock = std::chrono::steady_clock;

bool stopped(const std::stop_token &stop)
{
    return stop.stop_requested() || IsClosing();
}

// Waits until the socket may be written to: true when it may, false when the
// time-out passed, a stop came or polling failed.
bool waitWritable(int fd, int timeoutMs, const std::stop_token &stop)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (stopped(stop))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        const int n = TcpClient::WaitWritable(fd, int(std::min<long long>(left, InventoryTransferUnit::WaitSliceMs)));
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            return true;
    }
}

// Connects within the time; a stop ends the wait.
bool connectWithin(int fd, const sockaddr_in &addr, int timeoutMs, const std::stop_token &stop)
{
    return TcpClient::ConnectWithin(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr, timeoutMs,
                                    [&stop] { return stopped(stop); }) == 0;
}

// One send may take only part of a long text; a receiver that goes away
// must not end this process with SIGPIPE.
bool sendAll(int fd, const QByteArray &bytes, int timeoutMs, const std::stop_token &stop)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (stopped(stop))
            return false;
        const ssize_t n = TcpClient::Send(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable(fd, timeoutMs, stop))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

namespace InventoryTransferUnit {

bool SendInventoryBytes(QByteArray bytes, const QString &address, int timeoutMs, const TStatusSink &sink,
                        std::stop_token stop)
{
    const auto report = [&sink](const QString &line) {
        if (sink)
            sink(line);
    };
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.isEmpty())
        return true;
    const int timeout = timeoutMs < 0 ? DefaultTimeoutMs : timeoutMs;

    sockaddr_in addr{};
    if (!MakeSockAddr(address, DefaultPort, addr, stop, timeout)) {
        report(PortOutOfRange(address) ? QStringLiteral("Port out of range (1 to 65535) in ") + address
                                       : QStringLiteral("Incorrect address: ") + address);
        return false;
    }

    const int fd = TcpClient::Open(AF_INET);
    if (fd < 0) {
        report(QStringLiteral("Unable to create TCP/IP socket"));
        return false;
    }

    if (!connectWithin(fd, addr, timeout, stop)) {
        TcpClient::Close(fd);
        report(QStringLiteral("Unable to connect to ") + address);
        report(QStringLiteral("Please, make sure, that Quorvel starter on ") + address + QLatin1Char(','));
        report(QStringLiteral("and the following box is checked on it:"));
        report(QStringLiteral("\"Inventory Options | Collection | Server | Receive information...\""));
        return false;
    }

    const bool sent = sendAll(fd, bytes, timeout, stop);
    if (!sent) {
        // A plain close would end the text where it stopped, and the receiver
        // would take the part as the whole inventory: a reset tells it that
        // the text broke off.
        TcpClient::CloseWithReset(fd);
        report(QStringLiteral("Unable to send data to ") + address);
        return false;
    }
    TcpClient::Close(fd);
    return true;
}

} // namespace InventoryTransferUnit

bool TInventory::SendToServer(const QString &address, int timeoutMs,
                              const std::function<void(const QString &)> &sink, std::stop_token stop) const
{
    QString text;
    SaveToSentText(text);
    return InventoryTransferUnit::SendInventoryBytes(text.toUtf8(), address, timeoutMs, sink, std::move(stop));
}

#pragma once
// TRAW: the RAW-socket ping mode's sender and receiver. It sends one fixed
// 16-byte echo request to many hosts and then collects echo replies by their
// source address, without waiting on any one of them. It rides on the
// process's IcmpEngine socket, which sees every echo reply.
#include "IcmpEngine.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>

class TRAWException : public std::runtime_error {
public:
    explicit TRAWException(const QString &message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

class TRAW {
public:
    // Raises TRAWException with the "RAWError" text when the process has no
    // ICMP socket.
    explicit TRAW(IcmpEngine &engine = IcmpEngine::Instance());
    virtual ~TRAW();

    int Socket = -1;
    QByteArray Packet;  // the 16-byte echo request

    static QByteArray BuildPacket();
    static uint16_t InetChkSumm(const QByteArray &bytes);
    // True when all 16 bytes were sent.
    bool Send(const sockaddr_in &destination);
    // One echo reply's source address. waitMs 0 returns at once when nothing
    // has arrived; a positive wait lets the caller sleep instead of spinning.
    bool Recv(sockaddr_in &source, int waitMs = 0);

private:
    IcmpEngine &engine_;
    int listenerId_ = 0;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<uint32_t> sources_;
};

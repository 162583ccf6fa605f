#pragma once
// IcmpEngine owns the process's one ICMP socket and one thread that sends
// every echo request, drains the socket and matches what comes back, so that
// probing thousands of devices costs neither a socket nor a thread per device.
// Each request ends exactly once: with the reply, the ICMP error a router sent
// for it, a local send failure, or its time-out.
#include "IcmpSocket.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

struct IcmpEchoRequest {
    uint32_t Address = 0;  // IPv4, network order
    int Ttl = 64;
    int TimeoutMs = 4000;  // counted from the send
    int DelayMs = 0;       // the request is sent this long after submission
    QByteArray Data;       // echo payload
};

struct IcmpEchoResult {
    int Replies = 0;                             // 1 for an echo reply or an ICMP error, else 0
    uint32_t Status = IcmpStatus::GeneralFailure;
    uint32_t ReplyAddress = 0;                   // replying host or router, network order
    uint32_t RoundTripMs = 0;                    // whole milliseconds, truncated
    int DataSize = 0;                            // payload bytes of an echo reply; 0 for errors
};

using IcmpEchoCallback = std::function<void(const IcmpEchoResult &)>;
// Source address (network order) of every echo reply the socket receives.
using IcmpSourceCallback = std::function<void(uint32_t source)>;

class IcmpEngine {
public:
    enum class Backend { Auto, Datagram, Raw };

    explicit IcmpEngine(Backend backend = Backend::Auto);
    ~IcmpEngine();
    IcmpEngine(const IcmpEngine &) = delete;
    IcmpEngine &operator=(const IcmpEngine &) = delete;

    // The process-wide engine (never destroyed, so late callbacks at exit
    // find it alive).
    static IcmpEngine &Instance();

    // Opens the socket when it is not open yet; a failed open is tried again
    // on the next call. The first failure writes one message naming the fix
    // to stderr.
    bool Open(QString *error = nullptr);
    // While not open after a failed open: why it failed (the system's
    // reasons for each kind of socket tried); else empty.
    QString OpenFailure() const;
    bool IsOpen() const;
    bool IsRaw() const;

    // Queues one echo request; done runs once on the engine thread. False
    // (and no call of done) when the socket cannot be opened.
    bool Submit(const IcmpEchoRequest &request, IcmpEchoCallback done);
    // Sends one echo request and waits for its end. Without a socket:
    // no reply, status GeneralFailure.
    IcmpEchoResult Echo(const IcmpEchoRequest &request);

    // Sends a ready ICMP message as it stands (on a datagram socket the kernel
    // sets the identifier and checksum). True when the whole message left.
    bool SendPacket(uint32_t address, const QByteArray &icmp);
    int AddSourceListener(IcmpSourceCallback callback);
    // After it returns the listener is never called again.
    void RemoveSourceListener(int id);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

#pragma once
// TICMP: one ICMP echo at a time with a blocking wait, in the shape the probe
// thread and the trace route expect from the system echo library. The echoes
// go through the process's IcmpEngine, so a TICMP costs no socket of its own.
#include "IcmpEngine.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>

class TICMPException : public std::runtime_error {
public:
    explicit TICMPException(const QString &message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

// The echo reply record of the last Ping.
struct TIcmpEchoReply {
    uint32_t Address = 0;        // replying address, network order
    uint32_t Status = 0;
    uint32_t RoundTripTime = 0;  // milliseconds
    uint16_t DataSize = 0;
};

class TICMP {
public:
    // Raises TICMPException(NoHandleMessage) when the process has no ICMP
    // socket.
    explicit TICMP(IcmpEngine &engine = IcmpEngine::Instance());
    virtual ~TICMP();

    int hICMP = -1;
    TIcmpEchoReply Reply;
    QString Address;
    QString HostName;
    QString HostIP;
    uint32_t IPAddress = 0xFFFFFFFFu;  // INADDR_NONE
    int Size = 128;
    int TimeOut = 4000;
    int TTL = 64;
    int Flags = 0;
    std::function<void(TICMP *sender, const QString &text)> OnDisplay;
    std::function<void(TICMP *sender)> OnEchoRequest;
    std::function<void(TICMP *sender, int result)> OnEchoReply;
    uint32_t LastError = 0;
    bool AddrResolved = false;

    void SetAddress(const QString &address);
    void ResolveAddr();
    // Number of replies (0 or 1); the reply in Reply, the status in LastError.
    int Ping();
    bool IsTimeOutError() const { return LastError == IcmpStatus::RequestTimedOut; }
    void GetErrorString(QString &text) const { text = ErrorString(LastError); }
    static QString ErrorString(uint32_t code);

private:
    IcmpEngine &engine_;
};

int MinInteger(int a, int b);

namespace IcmpUnit {
// The payload text written over the start of every request's data.
extern const char EchoText[];
// What TICMP raises, and a probe reports, when the process has no ICMP
// socket: with the engine's reason and what allows ICMP, as the user needs it
// to mend the failure. Any thread.
QString NoHandleMessage(const IcmpEngine &engine);
// Main thread, before probes that may report it start on workers: keeps the
// texts of that message (and of TRAW's) in the language now chosen.
void KeepNoHandleTexts();
// The data of an echo request of that many bytes: EchoText, then blanks.
QByteArray EchoData(int size);
// The device status of one ICMP-mode probe: True when alive, with its text.
bool EchoStatus(int replies, const TIcmpEchoReply &reply, uint32_t lastError, QString &text);
} // namespace IcmpUnit

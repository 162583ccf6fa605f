#include "RawUnit.h"
#include "LanguageUnit.h"

#include <chrono>
#include <cstring>

TRAW::TRAW(IcmpEngine &engine) : engine_(engine)
{
    // Made on a worker: the text is the one the main thread kept
    // (IcmpUnit::KeepNoHandleTexts).
    if (!engine_.Open())
        throw TRAWException(WorkerMsg("RAWError"));
    Socket = 1;
    Packet = BuildPacket();
    listenerId_ = engine_.AddSourceListener([this](uint32_t source) {
        {
            std::lock_guard lock(mutex_);
            sources_.push_back(source);
        }
        arrived_.notify_one();
    });
}

TRAW::~TRAW()
{
    engine_.RemoveSourceListener(listenerId_);
}

QByteArray TRAW::BuildPacket()
{
    QByteArray p(16, '\0');
    p[0] = 8;      // echo request
    p[1] = 0;
    p[4] = 0x01;   // identifier
    p[5] = 0x00;
    p[6] = 0x0A;   // sequence number
    p[7] = 0x00;
    std::memcpy(p.data() + 8, "Quorvel!", 8);
    const uint16_t sum = InetChkSumm(p);
    p[2] = char(sum & 0xFF);
    p[3] = char(sum >> 8);
    return p;
}

uint16_t TRAW::InetChkSumm(const QByteArray &bytes)
{
    return IcmpChecksum(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

bool TRAW::Send(const sockaddr_in &destination)
{
    return engine_.SendPacket(destination.sin_addr.s_addr, Packet);
}

bool TRAW::Recv(sockaddr_in &source, int waitMs)
{
    std::unique_lock lock(mutex_);
    if (sources_.empty() && waitMs > 0)
        arrived_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !sources_.empty(); });
    if (sources_.empty())
        return false;
    std::memset(&source, 0, sizeof source);
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = sources_.front();
    sources_.pop_front();
    return true;
}

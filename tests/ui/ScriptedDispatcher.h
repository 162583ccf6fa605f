#pragma once
// A probe dispatcher that keeps every request until the test answers it.
#include "PingCycle.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <vector>

namespace uitest {

// Keeps every request handed over until the test answers it.
class TScriptedDispatcher : public IProbeDispatcher {
public:
    std::vector<std::unique_ptr<TPingInfo>> Pending;
    // The addresses of each cycle handed over, in request order.
    std::vector<QStringList> Calls;

    void MultyPing(TPingInfos &requests) override
    {
        QStringList addresses;
        for (auto &request : requests.TakeAll()) {
            addresses << request->Address;
            Pending.push_back(std::move(request));
        }
        Calls.push_back(addresses);
    }

    const TPingInfo *Find(const QString &address) const
    {
        for (const auto &r : Pending) {
            if (r->Address == address)
                return r.get();
        }
        return nullptr;
    }

    // The result of the oldest pending request for the address.
    void Answer(IProbeSink &sink, const QString &address, bool alive, bool error = false,
                const QString &text = QString())
    {
        for (auto it = Pending.begin(); it != Pending.end(); ++it) {
            if ((*it)->Address != address)
                continue;
            std::unique_ptr<TPingInfo> request = std::move(*it);
            Pending.erase(it);
            const QString status = !text.isEmpty() ? text
                                   : alive          ? QStringLiteral("Received 128 bytes in 1 ms")
                                                    : QStringLiteral("Request timed out");
            sink.DecPingCount(error, std::move(request), status, alive);
            return;
        }
        ADD_FAILURE() << "no request for " << address.toStdString();
    }

    // Answers every request pending now (not those its results start):
    // alive unless its address is listed down.
    void AnswerAll(IProbeSink &sink, const QStringList &down = {})
    {
        for (size_t n = Pending.size(); n > 0 && !Pending.empty(); --n) {
            const QString address = Pending.front()->Address;
            Answer(sink, address, !down.contains(address));
        }
    }
};

} // namespace uitest

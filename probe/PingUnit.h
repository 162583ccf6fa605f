#pragma once
// One probe cycle: the devices to probe become requests, requests that would
// send the same probe are merged, the probes run on workers, and every result
// comes back to the main thread, exactly once per request.
//
// Echo requests all go to the process's one ICMP engine (one socket, one
// thread), raw-mode requests of a cycle to one batch thread, plug-in calls to
// a pool of 64 threads; so a cycle over thousands of devices costs neither a
// thread nor a socket per device.
#include "DeviceUnit.h"
#include "Join.h"
#include "OwnedList.h"
#include "PingTimeOut.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <vector>

class IcmpEngine;
class TPlugin;

// One map object waiting for a request's result.
struct TFeedBack {
    int32_t MapNumber = -1;     // sequence number of the open map
    int32_t DeviceID = -1;
    int32_t AddressIndex = -1;  // -1 the main address, else the extra address probed
};

class TFeedBacks {
public:
    int Count() const { return int(items_.size()); }
    // nullptr outside the list.
    TFeedBack *Get(int index);
    const TFeedBack *Get(int index) const;
    void Add(const TFeedBack &feedBack) { items_.push_back(feedBack); }
    void FreeAndClear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<TFeedBack> items_;
};

// One probe request.
class TPingInfo {
public:
    // The dotted address the cache knew for Address when the cycle started,
    // else Address itself.
    QString IP;
    sockaddr_in SockAddr{};  // filled by the raw-mode batch
    TPlugin *Plugin = nullptr;  // none: the built-in echo
    QString Address;            // as typed: dotted address or host name
    int32_t Port = kDefaultDevicePort; // plug-ins only, like the three texts below
    QString UserName;
    QString Password;
    QString Params;
    TFeedBacks FeedBacks;
};

// The order of requests, in which equal requests send the same probe:
// built-in echoes before plug-in requests, plug-ins in list order, then the
// address (exact text, so "Host" and "host" differ, as do a name and its
// address); two echoes with the same address are equal whatever their port
// or credentials, plug-in requests go on with the port, user name, password
// and parameters.
int CompareFunc(const TPingInfo &a, const TPingInfo &b);

// The requests of one cycle, ascending by CompareFunc, each probe once.
class TPingInfos : private TOwnedList<TPingInfo> {
public:
    using TOwnedList::begin;
    using TOwnedList::Clear;
    using TOwnedList::Count;
    using TOwnedList::end;
    using TOwnedList::Get;
    using TOwnedList::Take;
    using TOwnedList::TakeAll;

    // Binary search: the leftmost equal entry, or where the request belongs.
    bool Find(const TPingInfo &request, int &index) const;
    // A new request carries one feedback record. When an equal request is
    // listed, the record joins that one and the new request is freed;
    // otherwise it is inserted in order. The index of the listed request.
    int Add(std::unique_ptr<TPingInfo> request);
    // A whole cycle's requests at once, merged exactly as one Add after the
    // other in this order would merge them, with one sort instead of an
    // insertion per request.
    void AddAll(std::vector<std::unique_ptr<TPingInfo>> requests);
};

// Where results go: the main window (the cycle driver) installs it. Called on
// the main thread only.
class IProbeSink {
public:
    virtual ~IProbeSink() = default;
    // A request's one result; the sink owns the request from here on. An
    // error result (the probe could not be made: no ICMP socket, a plug-in's
    // error or exception) has error set, its text for the error list, and
    // alive false.
    virtual void DecPingCount(bool error, std::unique_ptr<TPingInfo> info, const QString &statusText,
                              bool alive) = 0;
    // A progress text for the status line.
    virtual void ShowStatus(const QString &text) = 0;
};

struct TPingOptions {
    int TimeOutMs = kDefaultPingTimeOutS * 1000; // the "PingTimeOut" setting, in milliseconds
    bool EasyPingMode = false;      // the RAW-socket ping mode: one batch for all echoes
    // Each request waits 50 to 149 ms before it starts, so a cycle does not
    // fire at once; off only to measure the cycle itself.
    bool RandomDelays = true;
    // A plug-in call that has not returned this long after its time-out is
    // answered "Request timed out"; its late return is dropped.
    int HungPluginGraceMs = 10000;
    IcmpEngine *Engine = nullptr;   // the process's engine when none
};

namespace PingUnit {

// Where results go (the core's probe cycle; the core's wiring installs it);
// without one they are dropped. Main thread.
extern TJoin<IProbeSink> ResultSink;
IProbeSink *Sink();

// Starts one cycle over the requests, taking every one of them out of the
// list. Main thread.
void MultyPing(TPingInfos &requests, const TPingOptions &options);

// Raw-mode batches still running.
int RunningBatches();

// Stops the raw-mode batches and waits for them; the plug-in calls are waited
// for by PluginsUnit::Destroy. Main thread, at shutdown.
void Destroy();

} // namespace PingUnit

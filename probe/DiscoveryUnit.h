#pragma once
// The discovery wizard's model: address ranges written octet by octet
// ("10.129-135.1-5.1-10"), the inquiry that asks the DNS for the host name
// of every address of a range (a reverse lookup each, so hosts that answer
// no echo are found too), the choices that turn found hosts into names and
// addresses, and adding them to a map as one undoable edit.
//
// A range is never expanded into a list: the full 0-255.0-255.0-255.0-255
// range is 2^32 addresses, walked one index at a time.
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class TMap;

struct TOctetRange {
    int From = 0;
    int To = 0;
    bool IsRange = false;
};

struct TAddressRange {
    std::array<TOctetRange, 4> Octets;

    // Addresses in the range: at most 2^32.
    qint64 Count() const;
    // The address at that index (0 .. Count() - 1) in walk order: the first
    // octet outermost, each ascending. Host byte order.
    uint32_t At(qint64 index) const;
};

// A host the inquiry found: an address the DNS has a name for.
struct TFoundHost {
    QString Address;
    QString Name;
};

// A row of the result list with the user's check.
struct TWizardRow {
    QString Address;
    QString Name;
    bool Checked = true;
};

// What the wizard hands to whoever adds the devices.
struct TWizardResult {
    QStringList Names;
    QStringList Addresses;
    int GroupID = -1;
    bool NewMap = false;
};

// The "Wizard" settings the wizard starts from and gives back.
struct TWizardSettings {
    bool UseTimeOut = false;
    int TimeOut = 1000;
    QString Range;
};

namespace DiscoveryUnit {

// Four fields separated by "."; each a number or two numbers joined by "-"
// (either order), clamped to 0-255; blanks ignored. False for anything else.
bool ParseRange(const QString &text, TAddressRange &range);
// The local address's first three fields and "1-255"; empty when the
// address has fewer than three dots. A field that is no number from 0 to
// 255 reads 0.
QString DefaultRange(const QString &localIP);
// The text after the first "." of the first name that holds one.
QString DnsSuffix(const std::vector<TWizardRow> &rows);
// Every occurrence of the suffix (a "." put in front when missing) removed;
// an empty suffix removes nothing.
QString RemoveSuffix(const QString &name, const QString &suffix);
// The checked rows in order as names and addresses: the name cut when
// removeSuffix, the address the row's address or, with useDnsName and a
// name, the uncut name. A row without a name is named by its address.
void MakeResult(const std::vector<TWizardRow> &rows, bool removeSuffix, const QString &suffix, bool useDnsName,
                TWizardResult &result);
// True when a device of the current map has the address, the name or the
// name's first label as its address.
bool KnownOnCurrentMap(const QString &address, const QString &name);
// Appends one device per name and address, of that type, arranged in a grid
// as the arrange commands lay devices out in the map area of the client
// size, below what the map holds, selected; then records one undo snapshot.
// The number added.
int AddDevices(TMap &map, const TWizardResult &result, QSize client);

// Raised by one whenever the wizard's inquiry is to end (Back, Cancel,
// closing the window): a running inquiry started under an older value
// stops, and whatever it still reports is dropped.
extern std::atomic<int> WizardGeneration;

} // namespace DiscoveryUnit

// One inquiry over a range: a reverse lookup of every address, in address
// order, on the lookup pool with a bounded number in flight. Found hosts,
// the address being looked up and progress reach the main thread in
// batches. Stop, or a change of the wizard's generation, takes effect at
// once: nothing of a stopped inquiry is delivered afterwards.
class TDiscovery {
public:
    struct TOptions {
        // Per lookup; Resolve::InfiniteTimeout leaves the wait to the system
        // resolver's own time-out.
        int LookupTimeOutMs = 1000;
        // As many as the lookup pool runs at once.
        int MaxInFlight = 64;
        int ReportIntervalMs = 50;
    };

    TDiscovery();
    ~TDiscovery();

    std::function<void(const std::vector<TFoundHost> &)> OnFound;
    std::function<void(qint64 done, qint64 total, const QString &current)> OnProgress;
    std::function<void()> OnFinished;

    // Runs under the current WizardGeneration.
    bool Start(const TAddressRange &range, const TOptions &options, QString *error = nullptr);
    void Stop();
    bool Running() const;

    struct TRun;

private:
    void report();
    void dropTimer();

    std::shared_ptr<TRun> run_;
    std::thread walker_;
    class QTimer *timer_ = nullptr;
};

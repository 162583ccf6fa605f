#pragma once
// The port scanner's model: the list of well-known ports kept in
// "PortScan.ini", the scan of the current map's devices over those ports,
// and the rows of ports that accepted, each with the command that opens the
// service. The window (probe/dialogs) only shows what this holds.
#include "PortScanner.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDevices;
class TMyIniFile;

// The port a new or stored row without a number scans.
constexpr int kDefaultScanPort = 80;

struct TPortInfo {
    bool Scan = true;
    QString Name;
    int Port = kDefaultScanPort;
    QString Image;   // a 16 x 16 bitmap, relative to the program folder
    QString Command; // "%Address", "%IP" and "%Port" are filled per row
    int ImageIndex = -1;
};

using TPortInfos = std::vector<TPortInfo>;

// One port of one device that accepted a connect.
struct TScanRow {
    QString Service;  // the port's name
    QString Computer; // the device's caption on one line
    QString Command;  // the command with the placeholders filled, as shown
    QString Image;
    QString IP;
    QString Address;
    int Port = 0;
    QString CommandTemplate;
};

namespace ScanUnit {

// The unit's state: the ports and "All computers" (also scan devices that
// are not alive).
TPortInfos &Ports();
bool &ScanAll();

// "PortScan.ini" in the program folder.
QString ConfigFileName();
// Reads the file, or takes the standard ports when it lists none.
void Init();
void Destroy();
// Writes the file whole; False when it could not be written.
bool SaveScanConfig();

// The file's text form, both ways.
void LoadFrom(TMyIniFile &ini, TPortInfos &ports, bool &scanAll);
void SaveTo(TMyIniFile &ini, const TPortInfos &ports, bool scanAll);

// Appends the port unless a port of that name is listed already.
bool AddPort(TPortInfos &ports, const TPortInfo &port);
void AddStandardPorts(TPortInfos &ports);

// The command of a row as a program and its arguments: the template is
// split first and each part filled afterwards, so values from the device
// can neither add arguments nor split one. Empty for an empty template.
QStringList CommandArguments(const QString &commandTemplate, const QString &ip, const QString &address, int port);
// The template filled in one pass, as the row shows it.
QString FillCommand(const QString &commandTemplate, const QString &ip, const QString &address, int port);
// Runs a row's command (a program with arguments, or a document or web
// address opened by the desktop). False when it has none.
bool RunRowCommand(const TScanRow &row);

} // namespace ScanUnit

// One scan of a map's devices: builds the items, runs them through a
// TPortScanner and turns accepted connects into rows. Main thread.
class TPortScan {
public:
    struct TItem {
        QString IP;
        QString Address;
        QString Caption;
        int DeviceID = -1;
        TPortInfo Port;
    };

    TPortScan();
    ~TPortScan();

    // Rows in batches, progress (items done of all items) and the end of a
    // scan that ran to its end.
    std::function<void(const std::vector<TScanRow> &)> OnRows;
    std::function<void(qint64 done, qint64 total)> OnProgress;
    std::function<void()> OnFinished;

    // One item per taking part device and port to scan: devices that are
    // probed, whose type allows scanning, and that are alive unless
    // includeDown. The address is the cached dotted address when known.
    static std::vector<TItem> BuildItems(const TDevices &devices, const TPortInfos &ports, bool includeDown);
    // One item per port to scan of a single address.
    static std::vector<TItem> AddressItems(const QString &address, const QString &caption, const TPortInfos &ports);

    // False (and nothing started) without items. A running scan is stopped
    // first.
    bool Start(std::vector<TItem> items, const TPortScanOptions &options = {});
    // At once: no row or progress of the stopped scan follows.
    void Stop();
    bool Running() const;
    qint64 Done() const { return done_; }
    qint64 Total() const { return qint64(items_.size()); }

private:
    void onBatch(const QVector<TScanOutcome> &batch);

    TPortScanner scanner_;
    std::vector<TItem> items_;
    qint64 done_ = 0;
};

#include "ScanUnit.h"
#include "DebugUnit.h"

#include "DNSUnit.h"
#include "DeviceUnit.h"
#include "ErrorsUnit.h"
#include "ExecuteUnit.h"
#include "GroupUnit.h"
#include "MainThread.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "OptionGuard.h"
#include "SysUnit.h"

#include <QDir>

namespace {

TPortInfos g_ports;
bool g_scanAll = false;

const QString kPortPrefix = QStringLiteral("Port");
const QString kConfig = QStringLiteral("Config");
const QString kScan = QStringLiteral("Scan");
const QString kName = QStringLiteral("Name");
const QString kPort = QStringLiteral("Port");
const QString kImage = QStringLiteral("Image");
const QString kCommand = QStringLiteral("Command");
const QString kScanAll = QStringLiteral("ScanAll");

// "%IP", "%Address" and "%Port" (letter case ignored) in one pass: a filled
// value is never searched again.
QString Fill(const QString &text, const QString &ip, const QString &address, int port)
{
    const struct {
        QLatin1StringView Key;
        QString Value;
    } keys[] = {{QLatin1StringView("%IP"), ip},
                {QLatin1StringView("%Address"), address},
                {QLatin1StringView("%Port"), QString::number(port)}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        bool matched = false;
        if (text[i] == QLatin1Char('%')) {
            for (const auto &k : keys) {
                if (QStringView(text).mid(i, k.Key.size()).compare(k.Key, Qt::CaseInsensitive) == 0) {
                    out += k.Value;
                    i += k.Key.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            out += text[i++];
    }
    return out;
}

} // namespace

namespace ScanUnit {

TPortInfos &Ports()
{
    AssertMainThread();
    return g_ports;
}

bool &ScanAll()
{
    AssertMainThread();
    return g_scanAll;
}

QString ConfigFileName() { return QDir(ProgramFolder()).filePath(QStringLiteral("PortScan.ini")); }

bool AddPort(TPortInfos &ports, const TPortInfo &port)
{
    for (const TPortInfo &p : ports) {
        if (p.Name == port.Name)
            return false;
    }
    ports.push_back(port);
    return true;
}

void AddStandardPorts(TPortInfos &ports)
{
    static const struct {
        const char *Name;
        int Port;
        bool Scan;
        const char *Image;
        const char *Command;
    } standard[] = {
        {"HTTP", kDefaultScanPort, true, "Images\\Ports\\HTTP.bmp", "http://%Address"},
        {"HTTPS", 443, true, "Images\\Ports\\HTTP.bmp", "https://%Address"},
        {"FTP", kDefaultFTPPort, true, "Images\\Ports\\FTP.bmp", "ftp://%Address"},
        {"POP3", 110, false, "Images\\Ports\\POP3.bmp", ""},
        {"POP3(SSL)", 995, false, "Images\\Ports\\POP3.bmp", ""},
        {"SMTP", 25, false, "Images\\Ports\\POP3.bmp", ""},
        {"NNTP", 119, false, "Images\\Ports\\POP3.bmp", ""},
        {"StarCraft", 6112, true, "Images\\Ports\\StarCraft.bmp", ""},
    };
    for (const auto &s : standard) {
        TPortInfo p;
        p.Name = QString::fromLatin1(s.Name);
        p.Port = s.Port;
        p.Scan = s.Scan;
        p.Image = QString::fromLatin1(s.Image);
        p.Command = QString::fromLatin1(s.Command);
        AddPort(ports, p);
    }
}

void LoadFrom(TMyIniFile &ini, TPortInfos &ports, bool &scanAll)
{
    ports.clear();
    for (int n = 0;; ++n) {
        const QString section = kPortPrefix + QString::number(n);
        if (!ini.OpenSection(section))
            break;
        TPortInfo p;
        p.Scan = ini.ReadBool(kScan, true);
        p.Name = ini.ReadString(kName, section);
        p.Port = ini.ReadInteger(kPort, kDefaultScanPort);
        p.Image = ini.ReadString(kImage, QString());
        p.Command = ini.ReadString(kCommand, QString());
        AddPort(ports, p);
    }
    if (ports.empty())
        AddStandardPorts(ports);
    scanAll = ini.OpenSection(kConfig) && ini.ReadBool(kScanAll, false);
}

void SaveTo(TMyIniFile &ini, const TPortInfos &ports, bool scanAll)
{
    for (size_t i = 0; i < ports.size(); ++i) {
        const TPortInfo &p = ports[i];
        const QString section = kPortPrefix + QString::number(i);
        ini.AddSection(section);
        ini.WriteBoolDef(kScan, p.Scan, true);
        ini.WriteStringDef(kName, p.Name, section);
        ini.WriteIntegerDef(kPort, p.Port, kDefaultScanPort);
        ini.WriteStringDef(kImage, p.Image, QString());
        ini.WriteStringDef(kCommand, p.Command, QString());
    }
    if (scanAll) {
        ini.AddSection(kConfig);
        ini.WriteBool(kScanAll, true);
    }
}

void Init()
{
    Trace("SU.IInit");
    TMyIniFile ini(ConfigFileName());
    ini.Load();
    LoadFrom(ini, Ports(), ScanAll());
}

void Destroy() { Ports().clear(); }

bool SaveScanConfig()
{
    TMyIniFile ini(ConfigFileName());
    SaveTo(ini, Ports(), ScanAll());
    return ini.Save(true);
}

QString FillCommand(const QString &commandTemplate, const QString &ip, const QString &address, int port)
{
    return Fill(commandTemplate, ip, address, port);
}

QStringList CommandArguments(const QString &commandTemplate, const QString &ip, const QString &address, int port)
{
    QStringList parts = SplitCommandArgs(commandTemplate);
    for (QString &part : parts)
        part = Fill(part, ip, address, port);
    return parts;
}

bool RunRowCommand(const TScanRow &row)
{
    // Environment variables belong to the template, never to the device's
    // values: the program text is expanded before they are filled in.
    QStringList parts = SplitCommandArgs(row.CommandTemplate);
    if (parts.isEmpty())
        return false;
    parts.first() = ExpandEnvVars(parts.first());
    for (QString &part : parts) {
        const QString filled = Fill(part, row.IP, row.Address, row.Port);
        // Nor can they become an option of the program (or of the opener).
        if (BecameOption(part, filled)) {
            // The value itself is not repeated: it may be anything.
            AddError(QStringLiteral("The command \"%1\" of port %2 was not started: a value from the map would be "
                                    "an option of the program")
                         .arg(row.CommandTemplate)
                         .arg(row.Port));
            return false;
        }
        part = filled;
    }
    if (parts.first().isEmpty())
        return false;
    TExecuteThread::CreateAsGiven(parts.first(), parts.mid(1));
    return true;
}

} // namespace ScanUnit

TPortScan::TPortScan()
{
    scanner_.SetOnBatch([this](const QVector<TScanOutcome> &batch) { onBatch(batch); });
    scanner_.SetOnFinished([this] {
        if (OnFinished)
            OnFinished();
    });
}

TPortScan::~TPortScan() { scanner_.Stop(); }

std::vector<TPortScan::TItem> TPortScan::BuildItems(const TDevices &devices, const TPortInfos &ports,
                                                    bool includeDown)
{
    std::vector<TItem> items;
    for (const TDevice *d : devices) {
        if (!d->Group || !d->CanScan(includeDown))
            continue;
        QString caption = d->Caption.isEmpty() ? d->Name : d->Caption;
        caption.remove(QLatin1Char('\r'));
        caption.replace(QLatin1Char('\n'), QStringLiteral("; "));
        for (TItem &item : AddressItems(d->Address, caption, ports)) {
            item.DeviceID = d->ID;
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::vector<TPortScan::TItem> TPortScan::AddressItems(const QString &address, const QString &caption,
                                                      const TPortInfos &ports)
{
    std::vector<TItem> items;
    const QString ip = DNSUnit::Initialised() ? DNSUnit::Get(address) : address;
    for (const TPortInfo &p : ports) {
        if (p.Scan)
            items.push_back(TItem{ip, address, caption, -1, p});
    }
    return items;
}

bool TPortScan::Start(std::vector<TItem> items, const TPortScanOptions &options)
{
    Stop();
    if (items.empty())
        return false;
    items_ = std::move(items);
    done_ = 0;
    std::vector<TScanTarget> targets;
    targets.reserve(items_.size());
    for (const TItem &i : items_)
        targets.push_back(TScanTarget{i.IP, uint16_t(qBound(0, i.Port.Port, 65535))});
    scanner_.Start(std::move(targets), options);
    return true;
}

void TPortScan::Stop() { scanner_.Stop(); }

bool TPortScan::Running() const { return scanner_.Running(); }

void TPortScan::onBatch(const QVector<TScanOutcome> &batch)
{
    std::vector<TScanRow> rows;
    for (const TScanOutcome &o : batch) {
        if (!o.Open || o.Index < 0 || size_t(o.Index) >= items_.size())
            continue;
        const TItem &i = items_[size_t(o.Index)];
        TScanRow r;
        r.Service = i.Port.Name;
        r.Computer = i.Caption;
        r.CommandTemplate = i.Port.Command;
        r.Command = ScanUnit::FillCommand(i.Port.Command, i.IP, i.Address, i.Port.Port);
        r.Image = i.Port.Image;
        r.IP = i.IP;
        r.Address = i.Address;
        r.Port = i.Port.Port;
        rows.push_back(std::move(r));
    }
    done_ += batch.size();
    if (!rows.empty() && OnRows)
        OnRows(rows);
    if (OnProgress)
        OnProgress(done_, Total());
}

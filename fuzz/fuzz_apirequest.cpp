// External control requests as other programs send them: the input is up to
// eight requests separated by zero bytes, each a request code byte followed
// by the request text, carried out in turn on two small open maps (sequence
// numbers 0 and 1) and four device types. A refused request must leave maps
// and types exactly as they were, device and type lists must stay sorted by
// unique IDs, and an answer comes only with success.
#include "APIUnit.h"
#include "ClockUnit.h"
#include "FuzzCommon.h"
#include "GroupUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "MyStrUnit.h"
#include "TextCodecUnit.h"
#include "UndoRedoUnit.h"

#include <QDateTime>
#include <QStringList>

#include <climits>

namespace {

TFixedClock g_clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
// Captions are measured without fonts: there is no GUI application here.
TFixedTextMeasurer g_measurer(6, 13);
TMap *g_maps[2] = {};
QString g_afterReset;

void Abort(const char *what)
{
    std::fprintf(stderr, "\n== external control: %s ==\n", what);
    std::abort();
}

TDevice *AddDevice(TMap &map, int id, int type, const char *address, const char *binded)
{
    auto d = std::make_unique<TDevice>();
    d->ID = id;
    d->GroupID = type;
    d->Name = QStringLiteral("Device %Address");
    d->Address = QLatin1String(address);
    d->Binded = QLatin1String(binded);
    TDevice *added = map.Devices.Add(std::move(d));
    map.Devices.CheckIDs();
    return added;
}

// The same model before every input: maps the requests opened are closed
// again, the two maps keep their sequence numbers. Made when an input is
// done rather than before the next: libFuzzer runs an input that leaves more
// allocated than it found once more to look for a leak, and what the
// requests made, kept until the next input, made that most inputs.
void Reset()
{
    TGroups &groups = GroupUnit::Groups();
    groups.Clear();
    const int polls[] = {2, 1, 0, 2};
    for (int id = 1; id <= 4; ++id) {
        auto g = std::make_unique<TGroup>();
        g->ID = id;
        g->Name = QStringLiteral("Type %1").arg(id);
        g->PollMode = quint8(polls[id - 1]);
        g->MapFile = id == 4;
        groups.Add(std::move(g));
    }
    groups.NextGroupID = 5;

    TMaps &maps = MapsUnit::Maps();
    for (int i = maps.Count() - 1; i >= 0; --i) {
        if (maps.Get(i) != g_maps[0] && maps.Get(i) != g_maps[1])
            maps.Delete(i);
    }
    for (TMap *map : g_maps) {
        map->DoNew();
        map->UndoList.reset();
        map->UndoPos = -1;
    }
    TMap &a = *g_maps[0];
    AddDevice(a, 0, 1, "127.0.0.1", "")->Addresses.AddAddress(QStringLiteral("127.0.0.2"));
    AddDevice(a, 1, 2, "", "0");
    AddDevice(a, 2, 2, "", "");
    AddDevice(a, 5, 4, "127.0.0.3", "");
    for (TDevice *d : a.Devices) {
        d->LinkBinded(a.Devices);
        d->Update();
    }
    a.Devices.UpdateBindedStates(false);
    AddDevice(*g_maps[1], 0, 3, "", "")->Update();
    MapsUnit::SetCurrentMap(&a);
}

// The model as text, fields "|" apart and a line for each object. Built in
// one string: it is taken around every refused request, and a string for
// each field and line made it most of the target's time.
class TFingerprint {
public:
    TFingerprint &operator<<(QStringView text)
    {
        out_ += text;
        out_ += u'|';
        return *this;
    }
    TFingerprint &operator<<(qint64 n)
    {
        AppendNumber(out_, n);
        out_ += u'|';
        return *this;
    }
    void EndLine() { out_ += u'\n'; }
    QString Take() { return std::move(out_); }

private:
    QString out_;
};

QString Fingerprint()
{
    const TGroups &groups = GroupUnit::Groups();
    TFingerprint f;
    f << groups.NextGroupID;
    f.EndLine();
    for (const TGroup *g : groups) {
        f << g->ID << g->Name << g->MainImage << g->PingImage << g->PollMode << g->PluginFileName()
          << (g->Plugin != nullptr) << g->Right << g->MapFile << g->Scan << g->ShowHints;
        f.EndLine();
    }
    for (TMap *map : MapsUnit::Maps()) {
        f << map->FileName << map->ChangedByAPI;
        f.EndLine();
        f << map->SaveToText();
        f.EndLine();
        for (const TDevice *d : map->Devices) {
            f << d->ID << d->StatusText << d->Selected << d->SuspendPing << d->Password();
            f.EndLine();
        }
    }
    return f.Take();
}

void CheckSorted()
{
    int last = INT_MIN;
    bool first = true;
    for (const TGroup *g : GroupUnit::Groups()) {
        if (!first && g->ID <= last)
            Abort("device types out of order or with the same ID");
        last = g->ID;
        first = false;
    }
    for (const TMap *map : MapsUnit::Maps()) {
        first = true;
        for (const TDevice *d : map->Devices) {
            if (!first && d->ID <= last)
                Abort("devices out of order or with the same ID");
            last = d->ID;
            first = false;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every map starts as "Maps\\Default.map": when it exists the name is
    // taken as it is, where a missing one is looked for in every case by
    // listing the folder, on every input.
    fuzz::WriteFile(fuzz::Init() + QStringLiteral("/Maps/Default.map"), QByteArray());
    SetClock(&g_clock);
    MapHooks::SetTextMeasurer(&g_measurer);
    for (TMap *&map : g_maps)
        map = MapsUnit::Maps().Add(std::make_unique<TMap>());
    if (g_maps[0]->SeqNo != 0 || g_maps[1]->SeqNo != 1)
        Abort("the maps do not have sequence numbers 0 and 1");
    // Each input starts from the model Reset makes, taken once; it must be
    // the same model every time.
    Reset();
    g_afterReset = Fingerprint();
    Reset();
    if (Fingerprint() != g_afterReset)
        Abort("a reset does not give the same model twice");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> requests = fuzz::Bytes(data, size).split('\0').mid(0, 8);
    // The model as the next request finds it: the same after every reset,
    // and taken again only after a request that was carried out, since a
    // refused one must leave it so.
    QString before = g_afterReset;
    for (const QByteArray &request : requests) {
        if (request.isEmpty())
            continue;
        const int code = uchar(request.at(0)) % 100;
        if (before.isEmpty())
            before = Fingerprint();
        QString answer;
        bool answered = false;
        const bool ok = APIUnit::Execute(code, TextCodecUnit::DecodeText(request.mid(1)), &answer, &answered);
        if (!ok && (answered || !answer.isEmpty()))
            Abort("a refused request answered");
        if (ok)
            before.clear();
        else if (Fingerprint() != before)
            Abort("a refused request changed the model");
        CheckSorted();
    }
    Reset();
    return 0;
}

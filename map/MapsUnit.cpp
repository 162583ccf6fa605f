#include "MapsUnit.h"
#include "DebugUnit.h"
#include "MapIndexUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"

#include "ClockUnit.h"
#include "ErrorsUnit.h"
#include "FileNames.h"
#include "GroupUnit.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "StatusUnit.h"
#include "SysUnit.h"
#include "UndoRedoUnit.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

int mapCounter = 0;
TMap *currentMap = nullptr;
std::unique_ptr<TLastStatus> lastStatus;

const QString kMapInfo = QStringLiteral("MapInfo");
const QString kAppearance = QStringLiteral("Appearance");

QString numbered(const char *prefix, int i)
{
    const QLatin1StringView start(prefix);
    QString name;
    name.reserve(start.size() + 11);
    name += start;
    AppendNumber(name, i);
    return name;
}

// 0 .. count - 1 in the order of their decimal texts ("0", "1", "10",
// "100", "11", ..., "2", ...), the order numbered sections are held in:
// added in this order, a map's sections need no sorting when it is saved.
std::vector<int> textOrder(int count)
{
    std::vector<int> order;
    if (count <= 0)
        return order;
    order.reserve(size_t(count));
    order.push_back(0);
    long long at = 1;
    for (int i = 1; i < count; ++i) {
        order.push_back(int(at));
        if (at * 10 < count) {
            at *= 10;
        } else {
            if (at + 1 >= count)
                at /= 10;
            ++at;
            while (at % 10 == 0)
                at /= 10;
        }
    }
    return order;
}

// The numbered sections of a file ("Device0", "device1", ...) by number,
// each the place of the one a search by name finds (the first held of that
// name), -1 where there is none; a walk over the names held instead of a
// search per number.
std::vector<qsizetype> numberedSections(const TMyIniFile &ini, QStringView prefix)
{
    const qsizetype count = ini.SectionCount();
    std::vector<qsizetype> found;
    for (qsizetype s = 0; s < count; ++s) {
        const QStringView name = ini.SectionName(s);
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 ||
            !SameIniName(name.left(prefix.size()), prefix))
            continue;
        const QStringView digits = name.mid(prefix.size());
        if (digits.size() > 1 && digits.front() == u'0')
            continue;
        long long number = 0;
        bool plain = true;
        for (const QChar c : digits) {
            if (c < u'0' || c > u'9') {
                plain = false;
                break;
            }
            number = number * 10 + (c.unicode() - u'0');
        }
        if (!plain || number >= count)
            continue;
        if (found.size() <= size_t(number))
            found.resize(size_t(number) + 1, -1);
        if (found[size_t(number)] < 0)
            found[size_t(number)] = s;
    }
    return found;
}

// Makes the section numbered i current, as OpenSection(prefix + i) would.
bool openNumbered(TMyIniFile &ini, const std::vector<qsizetype> &sections, const char *prefix, int i)
{
    if (size_t(i) < sections.size() && sections[size_t(i)] >= 0)
        return ini.OpenSectionAt(sections[size_t(i)]);
    return ini.OpenSection(numbered(prefix, i));
}

} // namespace

// ------------------------------------------------------------------- names

namespace {

// The trimmed name and, for a name on this machine, the full path it stands
// for. Resolving looks at every folder on the way, so a map that needs both
// its name and its key resolves once for the two.
struct TExpandedName {
    QString name;
    QString expanded;
};

TExpandedName expandMapName(const QString &fileName)
{
    TExpandedName result{TrimSpaces(fileName), QString()};
    if (!IsFTPPath(result.name))
        result.expanded = ExpandProgramPath(result.name);
    return result;
}

QString keyOf(const TExpandedName &n)
{
    if (IsFTPPath(n.name))
        return n.name;
    // Empty for a file that does not exist.
    const QString canonical = CanonicalPath(n.expanded);
    return canonical.isEmpty() ? QDir::cleanPath(n.expanded) : canonical;
}

QString fileNameOf(const TExpandedName &n)
{
    if (IsFTPPath(n.name) || n.name.isEmpty())
        return n.name;
    const QString expanded = QDir::cleanPath(n.expanded);
    const QString folder = ProgramFolder(); // clean, ends in "/"
    if (expanded.startsWith(folder) && expanded.size() > folder.size()) {
        QString relative = expanded.mid(folder.size());
        relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // Cleaning may drop what stood after a blank or control character
        // ("a.map<ESC>\\"): the name is kept as its section reads back.
        return TrimFileName(relative);
    }
    return TrimFileName(expanded);
}

// The folder (ending in "/") and the name up to the number of a map's
// unsaved copies.
struct TUnsavedCopyStem {
    QString Folder;
    QString Stem;
};

TUnsavedCopyStem unsavedCopyStem(const QString &fileName)
{
    const QString name = TrimSpaces(fileName);
    const auto baseOf = [](const QFileInfo &info) {
        return info.suffix().compare(QLatin1String("map"), Qt::CaseInsensitive) == 0 ? info.completeBaseName()
                                                                                    : info.fileName();
    };
    TUnsavedCopyStem stem;
    if (IsFTPPath(name)) {
        // Named after the server too, and ending unlike any local map's copy,
        // so that a local map of the same name never takes it for its own.
        QString host, path, password, user;
        int port = kDefaultFTPPort;
        ParseFTPAddress(name, host, port, path, password, user);
        QString server;
        for (const QChar c : std::as_const(host))
            server += c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ? c : QLatin1Char('_');
        stem.Folder = QDir::cleanPath(ExpandProgramPath(QStringLiteral("Maps"))) + QLatin1Char('/');
        stem.Stem = baseOf(QFileInfo(ExtractFileName2(name))) + (server.isEmpty() ? QString() : QLatin1Char('.') + server) +
                    QStringLiteral(".ftp-unsaved");
        return stem;
    }
    const QFileInfo info(QDir::cleanPath(ExpandProgramPath(name)));
    stem.Folder = info.absolutePath() + QLatin1Char('/');
    stem.Stem = baseOf(info) + QStringLiteral(".unsaved");
    return stem;
}

} // namespace

namespace MapsUnit {

QString MapFileKey(const QString &fileName)
{
    return keyOf(expandMapName(fileName));
}

QString UnsavedCopyName(const QString &fileName, int number)
{
    const TUnsavedCopyStem stem = unsavedCopyStem(fileName);
    return stem.Folder + stem.Stem + (number > 1 ? QLatin1Char('-') + QString::number(number) : QString()) +
           QStringLiteral(".map");
}

QStringList UnsavedCopies(const QString &fileName)
{
    const TUnsavedCopyStem stem = unsavedCopyStem(fileName);
    // Listed, not guessed: a copy whose earlier numbers were removed counts.
    const QStringList names = QDir(stem.Folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    std::vector<std::pair<int, QString>> found;
    for (const QString &name : names) {
        if (!name.startsWith(stem.Stem) || !name.endsWith(QLatin1String(".map")))
            continue;
        const QStringView number = QStringView(name).mid(stem.Stem.size(), name.size() - stem.Stem.size() - 4);
        bool ok = number.isEmpty();
        int n = 1;
        if (!ok && number.startsWith(QLatin1Char('-')) && number.size() > 1 && number[1] != QLatin1Char('0')) {
            n = number.mid(1).toInt(&ok);
            ok = ok && n > 1 && QString::number(n).size() == number.size() - 1;
        }
        if (ok)
            found.emplace_back(n, stem.Folder + name);
    }
    std::sort(found.begin(), found.end());
    QStringList copies;
    for (const auto &f : found)
        copies << f.second;
    return copies;
}

QString MapFileName(const QString &fileName)
{
    return fileNameOf(expandMapName(fileName));
}

} // namespace MapsUnit

// --------------------------------------------------------------------- map

TMap::TMap() : SeqNo(mapCounter++), Devices(this)
{
    Appearance.Assign(AppearanceUnit::DefaultAppearance());
    DoNew();
    MapServer = MapHooks::MakeMapServer(*this);
}

TMap::~TMap()
{
    MapIndex::Forget(this);
    // The client still knows its map while it lets go of the master.
    MapServer.reset();
    if (currentMap == this)
        currentMap = nullptr;
}

void TMap::MoveLineEnds(int deviceID, int dx, int dy)
{
    MapIndex::Touch();
    for (const auto &line : Lines) {
        for (const auto &node : line->Nodes) {
            if (node->DeviceID == deviceID) {
                node->X += dx;
                node->Y += dy;
            }
        }
    }
}

void TMap::DoNew()
{
    SetFileName(QStringLiteral("Maps\\Default.map"));
    clearContents();
}

void TMap::clearContents()
{
    MapIndex::Touch();
    Loaded = false;
    LoadFailed = false;
    Closed = false;
    EditMode = MapsUnit::DefaultEditMode();
    UpdateChecked = false;
    ModificationTime = QDateTime();
    Author.clear();
    ChangedByAPI = false;
    Devices.Clear();
    Devices.NextID = 0;
    Devices.IDsChanged = false;
    Lines.clear();
    GrLabels.clear();
}

void TMap::SetFileName(const QString &name)
{
    const TExpandedName expanded = expandMapName(name);
    FileName = fileNameOf(expanded);
    FileKey = keyOf(expanded);
}

void TMap::Load(const QString &fileName, bool reportErrors)
{
    Trace("MU.TM.Load");
    // Reload passes the map's own FileName, which SetFileName replaces.
    const QString name = fileName;
    clearContents();
    SetFileName(name);
    Loaded = true;

    // Read section by section as the objects are made: a large map is never
    // held as sections and keys besides its objects.
    TMyIniFile ini(FileName);
    if (!ini.LoadOnDemand()) {
        LoadFailed = ini.LoadState() == TMyIniFile::TLoadState::Unreadable;
        if (reportErrors)
            AddError(Fmt(Msg(QStringLiteral("UnableToReadFile")), DisplayFileName(ini.FileName)));
        return;
    }

    if (ini.OpenSection(kMapInfo)) {
        Author = ini.ReadString(QStringLiteral("Author"), QString());
        const QString time = ini.ReadString(QStringLiteral("ModificationTime"), QString());
        ModificationTime = time.size() == 19 ? StrToDateTimeYMDHMS(time) : Now();
    }
    if (ini.OpenSection(kAppearance))
        Appearance.Load(ini);

    TLastStatus *status = MapsUnit::LastStatus();
    if (status)
        status->SetMapNames(MapsUnit::MapFileNames());
    const bool hasStatus = status && status->OpenMapSection(FileName);
    bool badPassword = false;
    // Noted while each device is at hand: a large map's devices are not
    // all visited again for what only a few of them need.
    std::vector<TDevice *> binding;
    bool anyBindedKind = false;
    const std::vector<qsizetype> deviceSections = numberedSections(ini, u"Device");
    for (int i = 0; openNumbered(ini, deviceSections, "Device", i); ++i) {
        auto device = std::make_unique<TDevice>();
        device->Load(ini, badPassword);
        device->LinkGroup();
        const int code = hasStatus && device->ID >= 0 ? status->Get(device->ID, i) : 0;
        if (code == 0) {
            device->NotifyState = 0;
            device->Alive = false;
        } else {
            device->NotifyState = 1;
            device->Alive = code == 1 || code == 3;
            device->SuspendPing = code >= 3;
        }
        if (device->HasAddresses()) {
            for (int a = 0; a < device->Addresses.Count(); ++a)
                device->Addresses.Get(a)->Alive = code == 1 || code == 3;
        }
        if (!device->Binded.isEmpty())
            binding.push_back(device.get());
        anyBindedKind = anyBindedKind || device->IsBindedKind();
        Devices.Add(std::move(device));
    }
    if (badPassword)
        AddError(Fmt(Msg(QStringLiteral("DevicePasswordsUnreadable")), DisplayFileName(ini.FileName)));
    Devices.CheckIDs();

    const std::vector<qsizetype> lineSections = numberedSections(ini, u"Line");
    for (int i = 0; openNumbered(ini, lineSections, "Line", i); ++i) {
        auto line = std::make_unique<TPolyLine>();
        line->Load(ini);
        if (line->NodeCount() >= 2)
            Lines.push_back(std::move(line));
    }
    const std::vector<qsizetype> labelSections = numberedSections(ini, u"Label");
    for (int i = 0; openNumbered(ini, labelSections, "Label", i); ++i) {
        auto label = std::make_unique<TGrLabel>();
        label->Load(ini);
        GrLabels.push_back(std::move(label));
    }
    // Resolved once every device is in the list; a device that names none
    // has nothing to resolve, and without a bound device no state follows
    // from others.
    for (TDevice *d : binding)
        d->LinkBinded(Devices);
    if (anyBindedKind)
        Devices.UpdateBindedStates(false);
    MapIndex::Touch();
}

void TMap::fill(TMyIniFile &ini)
{
    // Added in the order the file holds them (by name, letter case ignored:
    // "Appearance", the devices, labels, lines, "MapInfo"), so nothing is
    // sorted: a large map saves in a time that grows with its size alone.
    ModificationTime = Now();
    ini.AddSection(kAppearance);
    Appearance.Save(ini);
    for (const int i : textOrder(Devices.Count())) {
        ini.AddSection(numbered("Device", i));
        Devices.Get(i)->Save(ini);
    }
    for (const int i : textOrder(int(GrLabels.size()))) {
        ini.AddSection(numbered("Label", i));
        GrLabels[size_t(i)]->Save(ini);
    }
    for (const int i : textOrder(int(Lines.size()))) {
        ini.AddSection(numbered("Line", i));
        Lines[size_t(i)]->Save(ini);
    }
    ini.AddSection(kMapInfo);
    ini.WriteString(QStringLiteral("Author"), Author);
    ini.WriteString(QStringLiteral("ModificationTime"), DateTimeToStrYMDHMS(ModificationTime));
}

QString TMap::SaveToText()
{
    TMyIniFile ini(QString{});
    fill(ini);
    return ini.SaveToText();
}

bool TMap::writeTo(const QString &fileName, bool createNew)
{
    TMyIniFile ini(fileName);
    ini.CreateNew = createNew;
    // fill adds the sections in their order: each is written out as the
    // next comes, and the map is never held as sections and keys.
    ini.BeginStream();
    fill(ini);
    // The file holds what a load of it gives back (values without blanks at
    // their end), so saving a loaded map again changes nothing.
    ini.Normalize();
    if (!ini.Save()) {
        LastError = ini.ErrorText();
        return false;
    }
    LastError.clear();
    Devices.IDsChanged = false;
    return true;
}

bool TMap::Save()
{
    Trace("MU.TM.Save");
    if (LoadFailed) {
        LastError = Fmt(Msg(QStringLiteral("UnableToReadFile")), DisplayFileName(ExpandProgramPath(FileName)));
        return false;
    }
    return writeTo(FileName);
}

bool TMap::SaveCopy(const QString &fileName)
{
    // Only the map's own file may count its new IDs as written.
    const bool idsChanged = Devices.IDsChanged;
    const bool ok = writeTo(fileName, true);
    Devices.IDsChanged = idsChanged;
    return ok;
}

bool TMap::SaveAs(const QString &fileName)
{
    Trace("MU.TM.SaveAs");
    // The name resolves the same after the write, which makes the file it
    // resolved to; the key may not (a new file's canonical path), so only
    // the key is taken again.
    const TExpandedName expanded = expandMapName(fileName);
    const QString name = fileNameOf(expanded);
    if (!writeTo(name))
        return false;
    FileName = name;
    FileKey = keyOf(expanded);
    Loaded = true;
    LoadFailed = false;
    return true;
}

// -------------------------------------------------------------------- maps

TMap *TMaps::Find(int seqNo) const
{
    return FindSorted(seqNo, [](const TMap &m) { return m.SeqNo; });
}

TMap *TMaps::GetMap(const QString &fileName, bool &isNew, bool reportErrors)
{
    const QString key = MapsUnit::MapFileKey(fileName);
    for (TMap *map : *this) {
        if (map->Loaded && map->FileKey == key) {
            isNew = false;
            return map;
        }
    }
    isNew = true;
    TMap *map = Add(std::make_unique<TMap>());
    map->Load(fileName, reportErrors);
    return map;
}

void TMaps::DeleteIdenticalMaps(TMap *map)
{
    for (int i = Count() - 1; i >= 0; --i) {
        TMap *other = Get(i);
        if (other != map && other->FileKey == map->FileKey)
            Delete(i);
    }
}

void TMaps::Remove(TMap *map)
{
    Delete(IndexOf(map));
}

// ---------------------------------------------------------------- routines

namespace MapsUnit {

TMaps &Maps()
{
    static TMaps maps;
    return maps;
}

TMap *CurrentMap() { return currentMap; }
void SetCurrentMap(TMap *map) { currentMap = map; }

const TAppearance &CurrentAppearance()
{
    return currentMap ? currentMap->Appearance : AppearanceUnit::DefaultAppearance();
}

bool &DefaultEditMode()
{
    static bool editMode = false;
    return editMode;
}

TLastStatus *LastStatus() { return lastStatus.get(); }

QStringList MapFileNames()
{
    QStringList names;
    for (const TMap *map : Maps())
        names << map->FileName;
    return names;
}

bool LoadStatus(const QString &fileName)
{
    lastStatus = std::make_unique<TLastStatus>(fileName);
    return lastStatus->Load();
}

void Init(const QString &startMapFile)
{
    Trace("MU.IInit");
    LoadStatus(QStringLiteral("Status.dat"));
    bool isNew = false;
    currentMap = Maps().GetMap(startMapFile, isNew, true);
}

bool SSaveStatus()
{
    if (!lastStatus)
        return false;
    lastStatus->SetMapNames(MapFileNames());
    for (int m = 0; m < Maps().Count(); ++m) {
        TMap *map = Maps().Get(m);
        // A map whose file could not be read keeps the states it had.
        if (!map->Loaded || map->LoadFailed)
            continue;
        lastStatus->BeginMapSection(map->FileName);
        for (const auto &d : map->Devices)
            lastStatus->Remember(d->ID, d->Alive, d->SuspendPing);
    }
    const bool ok = lastStatus->Save();
    if (!ok)
        AddError(lastStatus->ErrorText());
    lastStatus.reset();
    return ok;
}

void Destroy()
{
    Trace("MU.DDestroy");
    SSaveStatus();
    currentMap = nullptr;
    Maps().FreeAndClear();
}

void UpdateDeviceMap(TDevice &device)
{
    if (!device.CanOpenMap()) {
        device.SubMap = -1;
        return;
    }
    bool isNew = false;
    device.SubMap = Maps().GetMap(device.MapFile, isNew, false)->SeqNo;
}

void UpdateMaps()
{
    // GetMap may append maps while this runs: walk by index, by sequence number.
    for (int m = 0; m < Maps().Count(); ++m) {
        TMap *map = Maps().Get(m);
        for (int i = 0; i < map->Devices.Count(); ++i) {
            map->Devices.Get(i)->Update();
            UpdateDeviceMap(*map->Devices.Get(i));
        }
    }
}

void DeleteDevice(TMap &map, TDevice *device)
{
    if (!device || map.Devices.IndexOf(device) < 0)
        return;
    const int id = device->ID;
    for (TDevice *other : map.Devices)
        std::erase(other->BindedDevices, id);
    if (&map == currentMap && DeviceUnit::Popup().DeviceID == id)
        DeviceUnit::Popup() = DeviceUnit::TPopup();
    map.Devices.Remove(device);
    // Devices bound to it lose one of their sources.
    map.Devices.UpdateBindedStates(false);
}

void ReplaceDeviceTypes(std::vector<std::unique_ptr<TGroup>> types)
{
    TGroups &groups = GroupUnit::Groups();
    const int nextGroupID = groups.NextGroupID;
    auto oldGroups = groups.TakeAll();
    for (auto &g : types)
        groups.Add(std::move(g));
    groups.Sort();
    groups.NextGroupID = nextGroupID;
    for (TMap *map : Maps())
        for (TDevice *d : map->Devices)
            d->Update();
    oldGroups.clear();
}

} // namespace MapsUnit

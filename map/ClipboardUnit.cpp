#include "ClipboardUnit.h"

#include "GrObjectsUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "MyIniFileUnit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

using TObjects = std::vector<std::unique_ptr<TGrObject>>;

// The objects the clipboard text stands for, kept so that pasting our own
// copy needs no reading back, and so that a paste knows the map they came
// from.
struct TClipboardState {
    TObjects Objects;
    QByteArray Text;
    int SourceMap = -1; // sequence number of the map copied from; -1 unknown
};

TClipboardState &g_state()
{
    static TClipboardState state;
    return state;
}

// The system clipboard; none in a program without a GUI application, which
// then keeps its copies to itself.
QClipboard *systemClipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QString numbered(const char *prefix, int i) { return QLatin1String(prefix) + QString::number(i); }

QByteArray objectsToText(const TObjects &objects)
{
    if (objects.empty())
        return {};
    TMyIniFile ini{QString()};
    int devices = 0;
    int lines = 0;
    int labels = 0;
    for (const auto &object : objects) {
        if (const auto *device = dynamic_cast<const TDevice *>(object.get())) {
            ini.AddSection(numbered("Device", devices++));
            device->Save(ini);
        } else if (const auto *line = dynamic_cast<const TPolyLine *>(object.get())) {
            ini.AddSection(numbered("Line", lines++));
            line->Save(ini);
        } else if (const auto *label = dynamic_cast<const TGrLabel *>(object.get())) {
            ini.AddSection(numbered("Label", labels++));
            label->Save(ini);
        }
    }
    ini.Normalize();
    return ini.SaveToText().toUtf8();
}

// The objects of a clipboard text, read as a map file reads them. Bindings
// name only devices of the text itself.
TObjects objectsFromText(const QByteArray &text)
{
    TObjects objects;
    if (text.isEmpty())
        return objects;
    TMyIniFile ini{QString()};
    ini.LoadFromText(QString::fromUtf8(text));
    TDevices devices;
    bool badPassword = false;
    for (int i = 0; ini.OpenSection(numbered("Device", i)); ++i) {
        auto device = std::make_unique<TDevice>();
        device->Load(ini, badPassword);
        device->LinkGroup();
        devices.Add(std::move(device));
    }
    devices.Sort();
    for (TDevice *device : devices)
        device->LinkBinded(devices);
    while (devices.Count() > 0)
        objects.push_back(devices.Remove(devices.Get(0)));
    for (int i = 0; ini.OpenSection(numbered("Line", i)); ++i) {
        auto line = std::make_unique<TPolyLine>();
        line->Load(ini);
        if (line->NodeCount() >= 2)
            objects.push_back(std::move(line));
    }
    for (int i = 0; ini.OpenSection(numbered("Label", i)); ++i) {
        auto label = std::make_unique<TGrLabel>();
        label->Load(ini);
        objects.push_back(std::move(label));
    }
    return objects;
}

// The objects on the clipboard now: our own copies while the clipboard
// still holds their text, else what its text reads as.
const TObjects &clipboardObjects()
{
    TClipboardState &state = g_state();
    const QClipboard *clipboard = systemClipboard();
    if (!clipboard)
        return state.Objects;
    const QMimeData *data = clipboard->mimeData();
    const QByteArray text =
        data && data->hasFormat(ClipboardUnit::MimeType()) ? data->data(ClipboardUnit::MimeType()) : QByteArray();
    if (text != state.Text) {
        state.Objects = objectsFromText(text);
        state.Text = text;
        state.SourceMap = -1;
    }
    return state.Objects;
}

void forget()
{
    TClipboardState &state = g_state();
    state.Objects.clear();
    state.Text.clear();
    state.SourceMap = -1;
}

} // namespace

namespace ClipboardUnit {

QString MimeType() { return QStringLiteral("application/x-quorvel-map-objects"); }

void ClearClipboard()
{
    forget();
    QClipboard *clipboard = systemClipboard();
    if (clipboard && clipboard->mimeData() && clipboard->mimeData()->hasFormat(MimeType()))
        clipboard->clear();
}

void CopyToClipboard(bool cut)
{
    ClearClipboard();
    TClipboardState &state = g_state();
    if (TMap *map = MapsUnit::CurrentMap()) {
        TGrObjects all(*map);
        for (int i = 0, n = all.Count(); i < n; ++i) {
            const TGrObject *object = all.Get(i);
            if (!object->Selected)
                continue;
            std::unique_ptr<TGrObject> copy = object->NewCopy();
            copy->SetSelected(false);
            if (!cut)
                copy->Move(10, 10);
            state.Objects.push_back(std::move(copy));
        }
        state.SourceMap = map->SeqNo;
    }
    state.Text = objectsToText(state.Objects);
    QClipboard *clipboard = systemClipboard();
    if (clipboard && !state.Objects.empty()) {
        auto *data = new QMimeData;
        data->setData(MimeType(), state.Text);
        data->setText(QString::fromUtf8(state.Text));
        clipboard->setMimeData(data);
    }
    if (IMainWindow *window = MapHooks::MainWindow())
        window->UpdateActionsState();
}

void PasteFromClipboard()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    const TObjects &objects = clipboardObjects();
    if (objects.empty())
        return;
    const bool sameMap = g_state().SourceMap == map->SeqNo;

    TGrObjects all(*map);
    all.ClearSelected();
    // Clipboard ID -> ID on the map.
    std::unordered_map<int, int> newIDs;
    std::vector<TDevice *> pasted;
    for (const auto &object : objects) {
        std::unique_ptr<TGrObject> copy = object->NewCopy();
        copy->SetSelected(true);
        auto *device = dynamic_cast<TDevice *>(copy.get());
        if (device) {
            const int id = device->ID;
            if (id < 0 || map->Devices.FindByID(id)) {
                device->ID = map->Devices.NewID();
            } else if (id >= map->Devices.NextID) {
                // The IDs given later must pass the one kept.
                map->Devices.NextID = id == INT_MAX ? INT_MAX : id + 1;
            }
            if (id >= 0)
                newIDs[id] = device->ID;
            pasted.push_back(device);
        }
        all.Add(std::move(copy));
        if (device)
            map->Devices.Sort();
    }

    for (TDevice *device : pasted) {
        QStringList ids;
        for (int id : device->BindedDevices) {
            const auto to = newIDs.find(id);
            if (to != newIDs.end())
                ids.append(QString::number(to->second));
            else if (sameMap)
                ids.append(QString::number(id));
        }
        device->Binded = ids.join(QLatin1Char(';'));
        device->LinkBinded(map->Devices);
        device->Update();
    }
    map->Devices.UpdateBindedStates(false);

    if (IMainWindow *window = MapHooks::MainWindow())
        window->OnGroupOrDeviceChanged();
    MapHooks::LinkNotifications();
    map->OnChanged();
}

bool CanPaste() { return !clipboardObjects().empty(); }

void Destroy() { forget(); }

} // namespace ClipboardUnit

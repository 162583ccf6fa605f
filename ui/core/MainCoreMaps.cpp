// The main window's map files: opening, saving and closing maps, their tabs,
// the view and edit mode, and pointing out devices.
#include "MainCore.h"
#include "DebugUnit.h"

#include "CommandLine.h"
#include "DeviceUnit.h"
#include "DNSUnit.h"
#include "ErrorsUnit.h"
#include "FmtUnit.h"
#include "GroupUnit.h"
#include "LanguageUnit.h"
#include "MapsServer.h"
#include "MapsUnit.h"
#include "NotificationUnit.h"
#include "RecentUnit.h"
#include "SearchUnit.h"
#include "SharedBlock.h"
#include "SysUnit.h"
#include "UiHost.h"
#include "UndoRedoUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {
// The chat program's question and our answer.
constexpr char kInfoBlock[] = "Lumchat::GetInfoByAddress";
constexpr qint64 kInfoReplyMax = 9999;

QString tabCaption(const TMap &map)
{
    QString caption = ExtractNameNoExt(ExtractFileName2(DisplayFileName(map.FileName)));
    // Tab bars take "&" as a mnemonic.
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
} // namespace

QList<TMapTab> TQuorvelMainCore::MapTabs() const
{
    QList<TMapTab> tabs;
    const TMap *current = MapsUnit::CurrentMap();
    for (const TMap *map : MapsUnit::Maps()) {
        if (map->Closed)
            continue;
        TMapTab tab;
        tab.SeqNo = map->SeqNo;
        tab.Caption = tabCaption(*map);
        tab.Picture = map->NeedSave() ? 2 : map->EditMode ? 1 : 0;
        if (map == current)
            tab.Picture += 3;
        tabs << tab;
    }
    std::stable_sort(tabs.begin(), tabs.end(), [](const TMapTab &a, const TMapTab &b) {
        return QString::compare(a.Caption, b.Caption, Qt::CaseInsensitive) < 0;
    });
    return tabs;
}

void TQuorvelMainCore::UpdateMapsTabs()
{
    view_->UpdateMapsTabs(MapTabs());
}

void TQuorvelMainCore::RememberPosition()
{
    const TMap *map = MapsUnit::CurrentMap();
    if (!map || hidden_)
        return;
    const QPoint pos = view_->ScrollPosition();
    MapsHistoryUnit::MapsHistory().RegisterPosition(map->FileName, pos.x(), pos.y());
}

void TQuorvelMainCore::RegisterFile(const TMap &map)
{
    TMapsHistory &history = MapsHistoryUnit::MapsHistory();
    if (!unnamed_.contains(map.SeqNo)) {
        history.RegisterFileName(map.FileName);
        history.DeleteOld();
    }
    QStringList files;
    for (const TMapsHistoryItem *item : history)
        files << item->File;
    view_->UpdateRecentMaps(files);
}

bool TQuorvelMainCore::Load(const QString &fileName, bool reload)
{
    Trace("MFU.TQMF.Load");
    bool isNew = false;
    TMap *map = MapsUnit::Maps().GetMap(fileName, isNew, false);
    if (isNew && map->LoadFailed) {
        // An unreadable file opens nothing: the maps open stay as they were.
        ShowError(Fmt(QStringLiteral("Unable to read file \r\n%s"), DisplayFileName(ExpandProgramPath(fileName))));
        MapsUnit::Maps().Remove(map);
        return false;
    }
    if (!isNew && reload) {
        map->Reload(true);
        isNew = true;
    }
    SelectMap(map, isNew);
    return true;
}

void TQuorvelMainCore::SelectMap(TMap *map, bool reload)
{
    Status(Msg(QStringLiteral("Opening")));
    TMap *previous = MapsUnit::CurrentMap();
    const bool changed = map != previous;
    if (changed)
        RememberPosition();
    MapsUnit::SetCurrentMap(map);
    const bool wasClosed = map->Closed;
    map->Closed = false;
    currentMap_ = map->FileName;
    view_->SetMapCaption(currentMap_);
    if (changed || wasClosed) {
        const int at = MapsHistoryUnit::MapsHistory().FindByFileName(map->FileName);
        view_->MapSwitched(at >= 0 ? MapsHistoryUnit::MapsHistory().Get(at)->Pos : QPoint());
    }
    for (TDevice *d : map->Devices)
        d->Update();
    map->Devices.UpdateBindedStates(false);
    // Rules known by address only are looked up on the current map.
    MapHooks::LinkNotifications();
    RegisterFile(*map);
    if (reload || !map->UndoList)
        UndoRedoUnit::Clear();
    UpdateMapsTabs();
    view_->RepaintDeviceWindow();
    CheckForUpdateOnce(*map, reload);
    view_->ShowViewEditMode(map->EditMode);
    // The map now on screen is probed at once.
    if (changed || reload)
        cycle_.PingTotally();
    cycle_.Reset();
}

void TQuorvelMainCore::TabChanged(int seqNo)
{
    TMap *map = MapsUnit::Maps().Find(seqNo);
    if (map && map != MapsUnit::CurrentMap())
        SelectMap(map, false);
}

bool TQuorvelMainCore::CheckForSave()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map || !map->NeedSave())
        return true;
    Status(Msg(QStringLiteral("ThereAreChanges")));
    UpdateMapsTabs();
    if (stopWithoutQuestions_) {
        KeepUnsavedCopy(*map);
        return true;
    }
    if (headless_)
        std::fprintf(stderr, "Unsaved changes of %s\n", qPrintable(DisplayFileName(map->FileName)));
    // With several maps open, the one asked about is named.
    const IUiHost::TAnswer answer = UiHost().AskYesNoCancel(Msg(QStringLiteral("SaveChanges")) + QStringLiteral("\r\n\"") +
                                                   DisplayFileName(ExpandProgramPath(map->FileName)) +
                                                   QLatin1Char('"'));
    // A stop that came while the question was open does not wait for it.
    if (stopWithoutQuestions_) {
        KeepUnsavedCopy(*map);
        return true;
    }
    switch (answer) {
    case IUiHost::TAnswer::Yes:
        return Save();
    case IUiHost::TAnswer::No:
        UndoRedoUnit::Clear();
        return true;
    case IUiHost::TAnswer::Cancel:
        break;
    }
    return false;
}

bool TQuorvelMainCore::CheckAllToClose()
{
    // Each map with changes is shown while its question is asked.
    for (int i = 0; i < MapsUnit::Maps().Count(); ++i) {
        TMap *map = MapsUnit::Maps().Get(i);
        if (!map->NeedSave())
            continue;
        if (stopWithoutQuestions_) {
            KeepUnsavedCopy(*map);
            continue;
        }
        if (map != MapsUnit::CurrentMap())
            SelectMap(map, false);
        if (!CheckForSave())
            return false;
    }
    // Maps behind a refusal above keep their locks; here every one goes.
    MapsServer::UnlockAll();
    return true;
}

void TQuorvelMainCore::KeepUnsavedCopy(TMap &map)
{
    // Whatever stands under a copy's name stays as it is: an earlier copy
    // the user has not looked at yet, or a link or a pipe that someone with
    // a right to the maps folder put there. The copy takes the next number.
    constexpr int kMostCopies = 1000;
    const QString own = DisplayFileName(ExpandProgramPath(map.FileName));
    QString copy;
    QString reason = Msg(QStringLiteral("UnsavedCopyNamesTaken"));
    for (int number = 1; number <= kMostCopies; ++number) {
        copy = MapsUnit::UnsavedCopyName(map.FileName, number);
        struct stat st {};
        const QByteArray path = QFile::encodeName(copy);
        if (::lstat(path.constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                std::fprintf(stderr, "%s\n", qPrintable(Fmt(Msg(QStringLiteral("UnsavedCopyNotAFile")), copy)));
            continue;
        }
        if (map.SaveCopy(copy)) {
            std::fprintf(stderr, "%s\n", qPrintable(Fmt(Msg(QStringLiteral("UnsavedMapKept")), own, copy)));
            return;
        }
        // Taken between the look and the write: the next number.
        if (::lstat(path.constData(), &st) != 0) {
            reason = map.LastError;
            break;
        }
    }
    std::fprintf(stderr, "%s\n", qPrintable(Fmt(Msg(QStringLiteral("UnsavedMapNotKept")), own, copy, reason)));
}

void TQuorvelMainCore::ReportUnsavedCopies(const QString &startMap)
{
    QStringList maps{startMap, QStringLiteral("Maps\\Default.map")};
    for (const TMapsHistoryItem *item : MapsHistoryUnit::MapsHistory())
        maps << item->File;
    QStringList seen;
    for (const QString &name : std::as_const(maps)) {
        const QFileInfo own(ExpandProgramPath(name));
        // Each copy is named: a later stop never took an earlier one's place.
        for (const QString &copy : MapsUnit::UnsavedCopies(name)) {
            if (seen.contains(copy))
                continue;
            seen << copy;
            // Saved since: the copy holds nothing the map lacks.
            if (!IsFTPPath(name) && own.isFile() && own.lastModified() > QFileInfo(copy).lastModified())
                continue;
            AddError(Fmt(Msg(QStringLiteral("UnsavedMapFound")), DisplayFileName(ExpandProgramPath(name)), copy));
        }
    }
}

void TQuorvelMainCore::CheckForUpdateOnce(TMap &map, bool reload)
{
    if ((map.UpdateChecked && !reload) || !map.MapServer)
        return;
    map.UpdateChecked = true;
    map.MapServer->CheckMapForUpdate();
}

bool TQuorvelMainCore::Save()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return false;
    if (unnamed_.contains(map->SeqNo))
        return SaveAs();
    Status(Msg(QStringLiteral("Saving")));
    // The file is replaced whole or not at all: a failed write keeps it.
    if (!map->Save()) {
        ShowError(Fmt(Msg(QStringLiteral("CantCreateFile")), DisplayFileName(ExpandProgramPath(map->FileName))));
        UpdateMapsTabs();
        return false;
    }
    RegisterFile(*map);
    UndoRedoUnit::Clear();
    UpdateMapsTabs();
    // The master copy on the maps server takes every save while locked.
    return !map->MapServer || map->MapServer->SaveMapFile();
}

bool TQuorvelMainCore::SaveAs()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return false;
    CheckToCancelEditMode();
    Status(Msg(QStringLiteral("SavingAs")));
    QString name = ExpandProgramPath(map->FileName);
    if (!UiHost().PickSaveFile(Msg(QStringLiteral("SavingAs")), ExpandProgramPath(QStringLiteral("Maps")),
                               QStringLiteral("*.map"), name))
        return false;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".map");
    if (QFileInfo::exists(name) && !AskYesNo(Fmt(Msg(QStringLiteral("Rewrite")), name)))
        return false;
    if (!map->SaveAs(name)) {
        ShowError(Fmt(Msg(QStringLiteral("CantCreateFile")), DisplayFileName(name)));
        return false;
    }
    unnamed_.removeAll(map->SeqNo);
    MapsUnit::Maps().DeleteIdenticalMaps(map);
    // Rules that name this map by file follow it to its new name.
    NotificationUnit::OnMapFileNameChanged();
    currentMap_ = map->FileName;
    view_->SetMapCaption(currentMap_);
    RegisterFile(*map);
    UndoRedoUnit::Clear();
    UpdateMapsTabs();
    return true;
}

bool TQuorvelMainCore::NewProject()
{
    if (!(forcedClose_ && EntryUnit::IsRunAsService()) && !CheckForSave())
        return false;
    Status(Msg(QStringLiteral("CreatingTheNewMap")));
    RememberPosition();
    TMap *map = MapsUnit::Maps().Add(std::make_unique<TMap>());
    map->EditMode = MapsUnit::DefaultEditMode();
    unnamed_ << map->SeqNo;
    MapsUnit::SetCurrentMap(map);
    currentMap_ = map->FileName;
    view_->SetMapCaption(currentMap_);
    view_->MapSwitched(QPoint());
    UndoRedoUnit::Clear();
    UpdateMapsTabs();
    view_->RepaintDeviceWindow();
    CheckToCancelEditMode();
    view_->ShowViewEditMode(map->EditMode);
    cycle_.Reset();
    return true;
}

bool TQuorvelMainCore::Open()
{
    Status(Msg(QStringLiteral("Opening")));
    QString name = MapsUnit::CurrentMap() ? ExpandProgramPath(MapsUnit::CurrentMap()->FileName) : QString();
    if (!UiHost().PickOpenFile(Msg(QStringLiteral("Opening")), ExpandProgramPath(QStringLiteral("Maps")),
                               QStringLiteral("*.map"), name))
        return false;
    Load(name, true);
    return true;
}

void TQuorvelMainCore::actCloseMapExecute()
{
    if (!CheckForSave())
        return;
    RememberPosition();
    if (TMap *map = MapsUnit::CurrentMap()) {
        // A closed map holds no maps-server lock.
        if (map->MapServer)
            map->MapServer->UnlockMapFile();
        map->Closed = true;
    }
    for (TMap *map : MapsUnit::Maps()) {
        if (!map->Closed) {
            SelectMap(map, false);
            return;
        }
    }
    NewProject();
}

void TQuorvelMainCore::CloseMapOfTab(int seqNo)
{
    TMap *map = MapsUnit::Maps().Find(seqNo);
    if (!map)
        return;
    // Another unchanged map closes without being shown first.
    if (map != MapsUnit::CurrentMap() && !map->NeedSave()) {
        if (map->MapServer)
            map->MapServer->UnlockMapFile();
        map->Closed = true;
        UpdateMapsTabs();
        return;
    }
    if (map != MapsUnit::CurrentMap())
        SelectMap(map, false);
    actCloseMapExecute();
}

bool TQuorvelMainCore::actCloseAllMapsExecute()
{
    if (!CheckAllToClose())
        return false;
    RememberPosition();
    for (TMap *map : MapsUnit::Maps())
        map->Closed = true;
    return NewProject();
}

void TQuorvelMainCore::CheckToCancelEditMode()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map || !map->EditMode || !map->MapServer)
        return;
    map->MapServer->UnlockMapFile();
    // A map shared through a maps server is edited only while its master
    // is locked for us: it goes back to view mode.
    if (map->MapServer->HasMaster())
        actViewEditModeExecute();
}

void TQuorvelMainCore::actViewEditModeExecute()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    // Leaving edit mode keeps no unsaved edit behind and lets the master go;
    // edit mode starts only with the master locked for us.
    if (map->EditMode) {
        if (!CheckForSave())
            return;
        if (map->MapServer)
            map->MapServer->UnlockMapFile();
    } else if (map->MapServer && !map->MapServer->LockMapFile()) {
        return;
    }
    map->EditMode = !map->EditMode;
    view_->ShowViewEditMode(map->EditMode);
    UpdateMapsTabs();
}

TDevice *TQuorvelMainCore::FindDevice(const QString &text)
{
    TDevice *found = SearchUnit::SearchDevice(text.trimmed());
    if (!found) {
        ShowError(Msg(QStringLiteral("DeviceNotFound")));
        return nullptr;
    }
    view_->RepaintDeviceWindow();
    view_->SuperSelectDevice(found, false);
    return found;
}

void TQuorvelMainCore::SuperSelectDevice(TDevice *device)
{
    view_->SuperSelectDevice(device, true);
}

TDevice *TQuorvelMainCore::DeviceByAddress(const QString &address, TMap *&map)
{
    const auto find = [&address](const TMap &m) -> TDevice * {
        for (TDevice *d : m.Devices) {
            if (!d->Address.isEmpty() && DNSUnit::Compare(d->Address, address))
                return d;
        }
        return nullptr;
    };
    map = MapsUnit::CurrentMap();
    if (map) {
        if (TDevice *d = find(*map))
            return d;
    }
    for (TMap *m : MapsUnit::Maps()) {
        if (m == MapsUnit::CurrentMap())
            continue;
        if (TDevice *d = find(*m)) {
            map = m;
            return d;
        }
    }
    map = nullptr;
    return nullptr;
}

void TQuorvelMainCore::SelectChatterMessage(quint64 wParam)
{
    if (IsClosingOrNotStarted())
        return;
    ShowAppMainForm();
    // The address's bytes in memory order, as the sender's system keeps it.
    const quint32 raw = quint32(wParam);
    const QString address = QStringLiteral("%1.%2.%3.%4")
                                .arg(raw & 0xFF)
                                .arg((raw >> 8) & 0xFF)
                                .arg((raw >> 16) & 0xFF)
                                .arg((raw >> 24) & 0xFF);
    TMap *map = nullptr;
    TDevice *device = DeviceByAddress(address, map);
    if (!device) {
        ShowError(Msg(QStringLiteral("DeviceNotFound")));
        return;
    }
    if (map != MapsUnit::CurrentMap())
        SelectMap(map, false);
    view_->SuperSelectDevice(device, true);
}

qint64 TQuorvelMainCore::GetInfoByAddressMessage()
{
    SharedBlock block;
    if (block.open(QString::fromLatin1(kInfoBlock)) != SharedBlock::OpenResult::Ok)
        return 0;
    const auto request = block.readText();
    if (!request)
        return 0;
    TMap *map = nullptr;
    const TDevice *device = DeviceByAddress(QString::fromUtf8(*request).trimmed(), map);
    if (!device)
        return 0;
    QString picture = device->Image;
    if (picture.isEmpty() && device->Group)
        picture = device->Group->MainImage;
    const QString reply = ExpandProgramPath(picture) + QStringLiteral("\r\n") + device->GetHint();
    return block.writeText(reply.toUtf8(), kInfoReplyMax) ? 1 : 0;
}

#pragma once
// Maps: one open map (its file, appearance, devices, lines and labels), the
// list of open maps with the current one, and the map file in both
// directions. Probe results name their map by its sequence number, which is
// unique during the run.
#include "AppearanceUnit.h"
#include "DeviceUnit.h"
#include "GrLabelUnit.h"
#include "LineUnit.h"
#include "MainWindowHooks.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

class TLastStatus;
class TMyIniFile;
class TUndoList;

class TMap : public IDeviceMap {
public:
    TMap();
    ~TMap() override;
    TMap(const TMap &) = delete;
    TMap &operator=(const TMap &) = delete;

    QString FileName;
    QString FileKey;
    int SeqNo;
    bool Loaded = false;
    // The file exists but could not be read: a plain save must not replace
    // it with this empty map.
    bool LoadFailed = false;
    bool Closed = false;
    bool EditMode = false;
    bool UpdateChecked = false;
    TAppearance Appearance;
    QDateTime ModificationTime;
    QString Author;
    TDevices Devices;
    std::vector<std::unique_ptr<TPolyLine>> Lines;
    std::vector<std::unique_ptr<TGrLabel>> GrLabels;
    bool ChangedByAPI = false;
    // The undo history (created on the first snapshot) and the snapshot
    // that shows the present state, -1 before the first.
    std::unique_ptr<TUndoList> UndoList;
    int UndoPos = -1;
    // Master copy, update check and edit lock of this map; none while no
    // maps-server client factory is installed.
    std::unique_ptr<IMapServerClient> MapServer;

    // The map differs from its first snapshot (the state on disk). These
    // two live with the undo history, in UndoRedoUnit.
    bool NeedSave() const;
    // After every edit: records a snapshot of the map.
    void OnChanged();

    const TAppearance &DeviceAppearance() const override { return Appearance; }
    void MoveLineEnds(int deviceID, int dx, int dy) override;

    void DoNew();
    void SetFileName(const QString &name);
    void Load(const QString &fileName, bool reportErrors);
    void Reload(bool reportErrors) { Load(FileName, reportErrors); }

    // The map file's text with the modification time set to now.
    QString SaveToText();
    // Writes the map to its own file. Refused (False) for a map whose file
    // exists but failed to load.
    bool Save();
    // Writes the map under another name, which it then takes.
    bool SaveAs(const QString &fileName);
    // Writes the map into a new file and keeps its own name and changes: a
    // copy, which saves nothing for the map itself. Only under a name
    // nothing stands under: never over a file, through a link or into a pipe.
    bool SaveCopy(const QString &fileName);
    // The reason of the last failed save.
    QString LastError;

private:
    // Empties the map and resets its state; the name is left as it is.
    void clearContents();
    // The map's sections, the modification time set to now.
    void fill(TMyIniFile &ini);
    bool writeTo(const QString &fileName, bool createNew = false);
};

// Ascending by sequence number: maps are only ever appended.
class TMaps : public TOwnedList<TMap> {
public:
    void FreeAndClear() { Clear(); }
    TMap *Find(int seqNo) const;
    // The open loaded map of that file, else a new one read from it (empty
    // when the file could not be read).
    TMap *GetMap(const QString &fileName, bool &isNew, bool reportErrors);
    // Frees every other map of the same file (after Save As).
    void DeleteIdenticalMaps(TMap *map);
    void Remove(TMap *map);
};

namespace MapsUnit {
TMaps &Maps();
TMap *CurrentMap();
void SetCurrentMap(TMap *map);
// The current map's appearance, the global default without one.
const TAppearance &CurrentAppearance();
// The main setting "EditMode" that new maps take.
bool &DefaultEditMode();
TLastStatus *LastStatus();
// The file names of every map in the open-maps list, closed ones too.
QStringList MapFileNames();

// The key that tells open maps apart: the canonical path of an existing
// file, else the clean absolute path; "ftp://" names as they are.
QString MapFileKey(const QString &fileName);
// How a map names its file: relative with "\" inside the program folder,
// else absolute; "ftp://" names as they are.
QString MapFileName(const QString &fileName);
// Where the changes of a map are kept when the program is stopped before
// they were saved: "<name>.unsaved.map" beside the map's own file, never over
// it; a later copy, while the earlier ones are kept, is number 2 and on,
// "<name>.unsaved-2.map". A map on an FTP server keeps them in the program's
// "Maps" folder as "<name>.<host>.ftp-unsaved.map" ("-2" and on), which no
// copy of a local map is called. Absolute.
QString UnsavedCopyName(const QString &fileName, int number = 1);
// The copies of a map that stand beside it, by number: regular files only
// (a link or a pipe under such a name is no copy).
QStringList UnsavedCopies(const QString &fileName);

// Reads the last-state file that maps loaded from now on take their states
// from and that SSaveStatus writes; Init reads "Status.dat". False when the
// file exists but could not be read.
bool LoadStatus(const QString &fileName);
// Reads "Status.dat" and opens the start-up map, which becomes current.
void Init(const QString &startMapFile);
// Writes "Status.dat" and frees every map.
void Destroy();
// Rebuilds the sections of the loaded maps in "Status.dat" and writes it,
// once: Destroy after it writes nothing. A failure goes to the error list.
bool SSaveStatus();
void UpdateMaps();
void UpdateDeviceMap(TDevice &device);
// Takes a device off its map and frees it: the other devices of the map stop
// taking their state from it and the pop-up menu forgets it. Other
// references (line ends, trace-route hops, rules) name devices by ID and so
// find nothing afterwards. Editing and outside requests both go through here.
void DeleteDevice(TMap &map, TDevice *device);
// The device-type list becomes types (the options dialog's edited copy),
// sorted by ID; the counter of new IDs stays as it was. The devices of every
// open map hold pointers to the old types: each is linked to its new type
// before the old ones are freed.
void ReplaceDeviceTypes(std::vector<std::unique_ptr<TGroup>> types);
} // namespace MapsUnit

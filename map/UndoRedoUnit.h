#pragma once
// Undo and redo by whole-map snapshots. After every edit the map's objects
// are copied into a snapshot; undo and redo put the copies of an earlier or
// later snapshot in place of the map's objects. Each map keeps its own
// history (TMap::UndoList, TMap::UndoPos), without a length limit, and a
// map needs saving exactly while its present snapshot is not the first one:
// the state it was loaded or last saved in.
#include "GrObjectUnit.h"
#include "OwnedList.h"

#include <memory>
#include <vector>

class TMap;

// One snapshot: copies of the map's devices, then its lines, then its labels.
// A device copy keeps the IDs of its bound devices in Binded, from which the
// bindings are rebuilt on restore. Copies never change once made, so an
// object that equals its copy in the previous snapshot shares that copy: a
// long history of small edits on a large map costs little more than the
// edits themselves.
class TUndo {
public:
    TUndo(const TMap &map, const TUndo *previous);

    // Frees the map's objects and puts fresh copies of the snapshot's in
    // their place, then rebuilds bindings and the derived states. Devices
    // that are on the map before and after keep their probe results: the
    // snapshot brings back what the user drew, not results of old cycles.
    void Restore(TMap &map) const;

    int Count() const { return int(objects_.size()); }
    // The stored copy; nullptr outside the snapshot.
    const TGrObject *Get(int index) const;

private:
    // The stored copy of the device with that ID; nullptr when none.
    const std::shared_ptr<const TGrObject> *storedDevice(int id) const;

    std::vector<std::shared_ptr<const TGrObject>> objects_;
    int devices_ = 0;
    int lines_ = 0;
};

class TUndoList : public TOwnedList<TUndo> {};

// The routines of the main window's commands; all work on the current map
// and do nothing without one.
namespace UndoRedoUnit {
// The current map's history, created when missing.
TUndoList *UndoList();
// Records a snapshot of the current map after an edit.
void OnChanged();
bool CanUndo();
bool CanRedo();
void Undo();
void Redo();
// Forgets the history and records the present state as the first snapshot
// (after the map was loaded or saved).
void Clear();
// Lets the main window bring its undo, redo and save commands up to date.
void UpdateEnabled();
// Start-up: the first snapshot of the current map.
void Init();
} // namespace UndoRedoUnit

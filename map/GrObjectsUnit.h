#pragma once
// One index over every object of a map: its devices in list (ID) order,
// then its lines, then its labels. The editing code walks a map's objects
// through it without caring which kind each one is. It keeps nothing of its
// own, so an index is only good until objects are added or removed.
#include "GrObjectUnit.h"

#include <memory>
#include <vector>

class TMap;

class TGrObjects {
public:
    // Addresses whichever map is current at the moment of each call.
    TGrObjects() = default;
    // Addresses that map only.
    explicit TGrObjects(TMap &map) : fixed_(&map) {}

    // The map addressed now; nullptr when there is no current map.
    TMap *Map() const;

    int Count() const;
    // nullptr outside 0 .. Count - 1.
    TGrObject *Get(int index) const;
    // Appends to the devices, lines or labels by the object's kind. Devices
    // are appended as they come: whoever adds them out of ID order sorts
    // the device list afterwards. Without a map the object is freed and
    // nullptr returned.
    TGrObject *Add(std::unique_ptr<TGrObject> object);

    static int FullRight(const TGrObject &object) { return object.FullLeft() + object.FullWidth(); }
    static int FullBottom(const TGrObject &object) { return object.FullTop() + object.FullHeight(); }

    bool SelectionExist() const;
    // Frees every object of the map. The last hit-test results of lines and
    // labels are forgotten when they named one of them.
    void FreeItems();
    void ClearSelected();
    // Selects the object and deselects every other object of the map.
    void SelectObject(TGrObject *object);

private:
    TMap *fixed_ = nullptr;
};

// For the life of the object the map's selection is cleared, so that a
// picture drawn meanwhile (a print, an export) carries no selection frames
// or edit handles; the same objects are selected again at the end.
class TSelectionHidden {
public:
    explicit TSelectionHidden(TMap &map);
    ~TSelectionHidden();
    TSelectionHidden(const TSelectionHidden &) = delete;
    TSelectionHidden &operator=(const TSelectionHidden &) = delete;

private:
    std::vector<TGrObject *> selected_;
};

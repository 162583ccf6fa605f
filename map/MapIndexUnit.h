#pragma once
// Which objects of a map can show in a rectangle, without visiting the
// others: a grid of square cells over the map, each listing the objects
// whose drawing may reach into it. Painting a screenful of a large map then
// costs what is on the screen, not what is on the map.
//
// The grid is rebuilt when it is asked after anything moved, resized, was
// added or was removed: whatever changes the geometry of a map object calls
// MapIndex::Touch (the objects' own setters do; so do a snapshot after an
// edit, undo and redo, and loading a map).
#include "FontTextUnit.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TMap;
class TGrLabel;

// The objects found, by their positions in the map's lists, ascending (the
// order they are drawn in), each once.
struct TMapIndexFound {
    std::vector<int> Labels;
    std::vector<int> Lines;
    std::vector<int> Devices;
};

class TMapIndex {
public:
    // The objects of map whose drawing may reach into rect (map
    // coordinates); a superset, which the caller tests as it draws.
    void Find(const TMap &map, const QRect &rect, TMapIndexFound &found);

    // The rectangles (map coordinates) the grid holds each object by: what
    // its drawing may cover, with room to spare.
    static QRect DeviceExtent(const TMap &map, int index);
    static QRect LineExtent(const TMap &map, int index);
    QRect LabelExtent(const TGrLabel &label);

    // How often the grid was built, for tests.
    int Builds() const { return builds_; }

private:
    enum TKind : uint8_t { KLabel, KLine, KDevice };
    struct TEntry {
        uint32_t Index;
        TKind Kind;
    };
    // A label's text measured: unchanged text and font need no new measure.
    struct TTextSize {
        QString Text;
        FontSpec Font;
        int Widest = 0;
        int Lines = 0;
        int LineHeight = 0;
    };

    bool current(const TMap &map) const;
    void build(const TMap &map);
    void add(const QRect &extent, TKind kind, int index, std::vector<std::pair<int, TEntry>> &placed);

    uint64_t generation_ = 0;
    size_t devices_ = 0, lines_ = 0, labels_ = 0;
    bool built_ = false;
    int builds_ = 0;
    // The grid: cells_ of cellsX_ x cellsY_ from origin_, each the slice
    // [starts_[c], starts_[c + 1]) of entries_; objects reaching past the
    // grid's size in cells are in wide_, looked at every time.
    QPoint origin_;
    int64_t cell_ = 256;
    int cellsX_ = 0, cellsY_ = 0;
    std::vector<uint32_t> starts_;
    std::vector<TEntry> entries_;
    std::vector<TEntry> wide_;
    std::unordered_map<const TGrLabel *, TTextSize> textSizes_;
    // Per object: the last query that listed it, so each is listed once.
    std::vector<uint32_t> seenLabels_, seenLines_, seenDevices_;
    uint32_t query_ = 0;
};

namespace MapIndex {
// Some map object moved, resized, appeared or went: every map's grid is
// rebuilt at its next use.
void Touch();
uint64_t Generation();
// The grid of that map, made at the first call. Main thread.
TMapIndex &Of(const TMap &map);
// The map is going: its grid goes with it.
void Forget(const TMap *map);
} // namespace MapIndex

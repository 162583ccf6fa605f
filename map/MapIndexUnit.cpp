/*
 * Keeps one uniform grid per map, in a table keyed by the map's address, so drawing can ask which
 * labels, lines and devices may reach a rectangle. Find rebuilds the grid when the shared
 * generation counter has moved since the last build or an object count has changed. A build
 * measures each object's padded extent and places it in every cell it covers, or in a list checked
 * on every query when it covers too many; the entries are then packed cell by cell. Queries
 * deduplicate with per-object stamps and return sorted indexes; Forget drops a map's grid.
 */
#include "MapIndexUnit.h"

#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "QtConvertUnit.h"

#include <algorithm>
#include <atomic>

namespace {

// About four devices of the usual spacing across; larger when objects lie
// so far apart that the grid would hold more cells than this.
constexpr int kCell = 256;
// The most cells cellsX_ * cellsY_ may reach (1,048,576); build doubles the cell size until the
// grid fits under it.
constexpr int64_t kMostGridCells = 1 << 20;
// An object over more cells than this is looked at on every query instead.
constexpr int64_t kMostCells = 256;

// Shared by all maps, so a Touch anywhere makes every grid rebuild on its next query. Relaxed
// order is used because only the count itself is read and nothing is ordered around it.
std::atomic<uint64_t> g_generation{1};

// Division truncates toward zero, so callers keep v at or past origin: build's origin is the
// union's top-left corner, and Find clamps. Example: origin 100, cell 256, v 611 gives 511 / 256 =
// 1.
int cellOf(int v, int origin, int64_t cell) { return int((int64_t(v) - origin) / cell); }

} // namespace

namespace MapIndex {

void Touch()
{
    g_generation.fetch_add(1, std::memory_order_relaxed);
}

uint64_t Generation()
{
    return g_generation.load(std::memory_order_relaxed);
}

namespace {
std::unordered_map<const TMap *, std::unique_ptr<TMapIndex>> &grids()
{
    static std::unordered_map<const TMap *, std::unique_ptr<TMapIndex>> all;
    return all;
}
} // namespace

TMapIndex &Of(const TMap &map)
{
    // operator[] inserts an empty slot for a map it has not seen yet, so the first query on any
    // map creates that map's grid.
    std::unique_ptr<TMapIndex> &grid = grids()[&map];
    if (!grid)
        grid = std::make_unique<TMapIndex>();
    return *grid;
}

void Forget(const TMap *map)
{
    grids().erase(map);
}

} // namespace MapIndex

QRect TMapIndex::DeviceExtent(const TMap &map, int index)
{
    const TDevice &d = *map.Devices.Get(index);
    QRect r = QRect(d.Left, d.Top, d.Width, d.Height)
                  .united(QRect(d.CaptionLeft, d.CaptionTop, d.CaptionWidth, d.CaptionHeight));
    // The state squares of extra addresses lie where they were put.
    for (int i = 0; i < d.Addresses.Count(); ++i) {
        const TAddress *a = d.Addresses.Get(i);
        r |= QRect(d.Left + a->X, d.Top + a->Y - 1, 7, 7);
    }
    // Glyphs past the measured caption, a picture of another size than the
    // one measured.
    return r.adjusted(-16, -16, 16, 16);
}

QRect TMapIndex::LineExtent(const TMap &map, int index)
{
    const TPolyLine &line = *map.Lines[size_t(index)];
    if (line.Nodes.empty())
        return {};
    // The bounds start from the first node so that the min and max begin from a real point.
    int left = line.Nodes.front()->X, right = left;
    int top = line.Nodes.front()->Y, bottom = top;
    for (const auto &n : line.Nodes) {
        left = std::min(left, n->X);
        right = std::max(right, n->X);
        top = std::min(top, n->Y);
        bottom = std::max(bottom, n->Y);
    }
    // Half the pen and the node handles.
    const int margin = std::max(1, line.Thickness) / 2 + 8;
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-margin, -margin, margin, margin);
}

QRect TMapIndex::LabelExtent(const TGrLabel &label)
{
    // The box as drawing will size it and the text as it will be laid out
    // in it (text may stand out of a box of fixed size).
    TTextSize &size = textSizes_[&label];
    // Measures again only when the label is new here (operator[] left LineHeight at 0) or its text
    // or font changed; otherwise the cached size is reused.
    if (size.LineHeight == 0 || size.Text != label.Text || !(size.Font == label.Font)) {
        ITextMeasurer &m = MapHooks::TextMeasurer();
        const QFont font = FontSpecToQFont(label.Font);
        QString text = label.Text;
        // Removing CR makes CRLF text split into the same lines as LF text.
        text.remove(QLatin1Char('\r'));
        const QStringList lines = text.split(QLatin1Char('\n'));
        size.Text = label.Text;
        size.Font = label.Font;
        // At least 1, so that a zero from the measurer is never mistaken for "not measured" on the
        // next call.
        size.LineHeight = std::max(1, m.TextHeight(font));
        size.Lines = int(lines.size());
        size.Widest = 0;
        for (const QString &line : lines)
            size.Widest = std::max(size.Widest, m.TextWidth(font, line));
    }
    const int half = label.Thickness / 2;
    const int textHeight = size.Lines * size.LineHeight;
    // With AutoSize, half the frame pen plus 12 around the widest line: Thickness 2 and Widest 80
    // give 1 + 80 + 12 = 93. Otherwise the label's stored size is used.
    const int width = label.AutoSize ? half + size.Widest + 12 : label.Width;
    const int height = label.AutoSize ? half + textHeight + 12 : label.Height;
    // Alignment 0 insets 6 pixels past half the pen, 1 centres, and any other value aligns to the
    // far side; VAlign works the same way.
    const int x = label.HAlign == 0   ? label.Left + half + 6
                  : label.HAlign == 1 ? label.Left + (width - size.Widest) / 2
                                      : label.Left + width - half - 6 - size.Widest;
    const int y = label.VAlign == 0   ? label.Top + half + 6
                  : label.VAlign == 1 ? label.Top + (height - textHeight) / 2
                                      : label.Top + height - half - 6 - textHeight;
    // The sizes are kept at 1 or more so that united() never drops an empty rectangle.
    const QRect box(label.Left, label.Top, std::max(1, width), std::max(1, height));
    QRect r = box.united(QRect(x, y, std::max(1, size.Widest), std::max(1, textHeight)));
    if (label.Shadow > 0)
        r |= box.translated(label.Shadow, label.Shadow);
    // The frame's pen, the corner handles, glyphs past their advance.
    const int margin = std::max(1, label.Thickness) + 8 + size.LineHeight / 2;
    return r.adjusted(-margin, -margin, margin, margin);
}

bool TMapIndex::current(const TMap &map) const
{
    // A moved object shows up only through the generation; the counts alone catch objects added or
    // removed without a Touch.
    return built_ && generation_ == MapIndex::Generation() && devices_ == size_t(map.Devices.Count()) &&
           lines_ == map.Lines.size() && labels_ == map.GrLabels.size();
}

void TMapIndex::add(const QRect &extent, TKind kind, int index, std::vector<std::pair<int, TEntry>> &placed)
{
    const TEntry entry{uint32_t(index), kind};
    // An empty extent, such as that of a line with no nodes, goes into no cell and no list, so the
    // object is never found.
    if (extent.isEmpty())
        return;
    const int x0 = cellOf(extent.left(), origin_.x(), cell_), x1 = cellOf(extent.right(), origin_.x(), cell_);
    const int y0 = cellOf(extent.top(), origin_.y(), cell_), y1 = cellOf(extent.bottom(), origin_.y(), cell_);
    // At cell 256, an extent 5000 wide and 300 tall covers about 20 x 2 cells and is placed in
    // them; one 5000 x 5000 covers about 400 cells, more than 256, and goes to wide_ instead.
    if (int64_t(x1 - x0 + 1) * (y1 - y0 + 1) > kMostCells) {
        wide_.push_back(entry);
        return;
    }
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            placed.push_back({y * cellsX_ + x, entry});
    }
}

void TMapIndex::build(const TMap &map)
{
    ++builds_;
    const int nDevices = map.Devices.Count();
    const int nLines = int(map.Lines.size());
    const int nLabels = int(map.GrLabels.size());
    std::vector<QRect> extents;
    // Extents are listed as labels, then lines, then devices; the add loops below walk them with e
    // in exactly that order.
    extents.reserve(size_t(nDevices + nLines + nLabels));
    for (int i = 0; i < nLabels; ++i)
        extents.push_back(LabelExtent(*map.GrLabels[size_t(i)]));
    for (int i = 0; i < nLines; ++i)
        extents.push_back(LineExtent(map, i));
    for (int i = 0; i < nDevices; ++i)
        extents.push_back(DeviceExtent(map, i));
    // Labels that went stay measured no longer.
    if (textSizes_.size() > size_t(nLabels)) {
        std::unordered_map<const TGrLabel *, TTextSize> kept;
        for (const auto &label : map.GrLabels) {
            if (auto it = textSizes_.find(label.get()); it != textSizes_.end())
                kept.emplace(label.get(), std::move(it->second));
        }
        textSizes_ = std::move(kept);
    }

    QRect all;
    for (const QRect &r : extents) {
        if (!r.isEmpty())
            all |= r;
    }
    // An empty union makes cellsAcross return 0, so the grid has no cells and only wide_ can
    // answer.
    origin_ = all.topLeft();
    cell_ = kCell;
    const auto cellsAcross = [&](int from, int to) { return all.isEmpty() ? 0 : cellOf(to, from, cell_) + 1; };
    // A union of 300,000 x 300,000 gives 1172 x 1172, about 1.37 million cells at size 256, which
    // is too many; at size 512 it gives 586 x 586, about 343,000.
    while (int64_t(cellsAcross(origin_.x(), all.right())) * cellsAcross(origin_.y(), all.bottom()) > kMostGridCells)
        cell_ *= 2;
    cellsX_ = cellsAcross(origin_.x(), all.right());
    cellsY_ = cellsAcross(origin_.y(), all.bottom());
    wide_.clear();
    std::vector<std::pair<int, TEntry>> placed;
    placed.reserve(extents.size() * 2);
    size_t e = 0;
    for (int i = 0; i < nLabels; ++i)
        add(extents[e++], KLabel, i, placed);
    for (int i = 0; i < nLines; ++i)
        add(extents[e++], KLine, i, placed);
    for (int i = 0; i < nDevices; ++i)
        add(extents[e++], KDevice, i, placed);

    // Grouped by cell, in one counting pass.
    const size_t cells = size_t(cellsX_) * size_t(cellsY_);
    // Counting sort: first the size of each cell is stored at c + 1, then a running sum turns
    // starts_[c] into the first entry of cell c and starts_[cells] into the total.
    starts_.assign(cells + 1, 0);
    for (const auto &p : placed)
        ++starts_[size_t(p.first) + 1];
    for (size_t c = 0; c < cells; ++c)
        starts_[c + 1] += starts_[c];
    entries_.resize(placed.size());
    // A write cursor for each cell, starting at that cell's first slot.
    std::vector<uint32_t> fill(starts_.begin(), starts_.end() - 1);
    for (const auto &p : placed)
        entries_[fill[size_t(p.first)]++] = p.second;

    // Stamps are zeroed and query_ is reset, so the next Find stamps with 1, which no slot holds.
    seenLabels_.assign(size_t(nLabels), 0);
    seenLines_.assign(size_t(nLines), 0);
    seenDevices_.assign(size_t(nDevices), 0);
    query_ = 0;
    generation_ = MapIndex::Generation();
    devices_ = size_t(nDevices);
    lines_ = size_t(nLines);
    labels_ = size_t(nLabels);
    built_ = true;
}

void TMapIndex::Find(const TMap &map, const QRect &rect, TMapIndexFound &found)
{
    found.Labels.clear();
    found.Lines.clear();
    found.Devices.clear();
    if (!current(map))
        build(map);
    // When the stamp wraps to 0, all stamps are cleared and counting restarts at 1, so an old
    // stamp can never equal the current one.
    if (++query_ == 0) {
        std::fill(seenLabels_.begin(), seenLabels_.end(), 0);
        std::fill(seenLines_.begin(), seenLines_.end(), 0);
        std::fill(seenDevices_.begin(), seenDevices_.end(), 0);
        query_ = 1;
    }
    const auto take = [&](const TEntry &entry) {
        std::vector<uint32_t> &seen = entry.Kind == KLabel ? seenLabels_ : entry.Kind == KLine ? seenLines_ : seenDevices_;
        if (seen[entry.Index] == query_)
            return;
        seen[entry.Index] = query_;
        (entry.Kind == KLabel ? found.Labels : entry.Kind == KLine ? found.Lines : found.Devices)
            .push_back(int(entry.Index));
    };
    // Objects too wide for the grid are returned on every query, whatever the rectangle.
    for (const TEntry &entry : wide_)
        take(entry);
    if (!rect.isEmpty() && cellsX_ > 0 && cellsY_ > 0) {
        // Starts are clamped to the grid's origin and ends to its last cell; a rectangle ending
        // left of or above the origin gets -1, so the loops do not run.
        const int x0 = std::max(0, cellOf(std::max(rect.left(), origin_.x()), origin_.x(), cell_));
        const int y0 = std::max(0, cellOf(std::max(rect.top(), origin_.y()), origin_.y(), cell_));
        const int x1 =
            rect.right() < origin_.x() ? -1 : std::min(cellsX_ - 1, cellOf(rect.right(), origin_.x(), cell_));
        const int y1 =
            rect.bottom() < origin_.y() ? -1 : std::min(cellsY_ - 1, cellOf(rect.bottom(), origin_.y(), cell_));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const size_t c = size_t(y) * size_t(cellsX_) + size_t(x);
                for (uint32_t i = starts_[c]; i < starts_[c + 1]; ++i)
                    take(entries_[i]);
            }
        }
    }
    // Cells are visited in grid order, so sorting makes drawing follow each list's own order.
    std::sort(found.Labels.begin(), found.Labels.end());
    std::sort(found.Lines.begin(), found.Lines.end());
    std::sort(found.Devices.begin(), found.Devices.end());
}

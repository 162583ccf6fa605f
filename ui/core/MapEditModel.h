#pragma once
// Editing the current map with the mouse and the geometry commands, without
// widgets: hit testing, selecting, the rubber band, dragging with its grid
// and axis constraints, drawing lines node by node, aligning, distributing,
// rotating, mirroring and deleting. The window hands in points in map
// coordinates and does what needs a widget through IMapEditView.
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct FontSpec;
class TDevice;
class TGrLabel;
class TGrObject;
class TMap;
class TPolyLine;

namespace MapEditModel {

// Rounds to the grid of 10 pixels, halves away from the base; the base is
// truncated toward zero, so negative values round toward zero (-15 is -10).
int RoundToGrid(int v);

// What lies under a point, found in the order the map is drawn backwards.
struct THit {
    TDevice *Device = nullptr;
    // The extra-address square of the device under the point; -1 none.
    int AddressIndex = -1;
    TPolyLine *Line = nullptr;
    // The handle of a selected line's node that holds the point; -1 none.
    int Node = -1;
    TGrLabel *Label = nullptr;
    // The resize handle of a selected label (1 to 4); 0 none.
    int Corner = 0;
    bool Any() const { return Device || Line || Label; }
};
THit FindSelected(TMap &map, int x, int y);

// The hint of what lies under the point: a device's, else a line's; empty
// for anything else. Unlike FindSelected it leaves every hit-test result as
// it was, so that pointing never changes what a command acts on.
QString HintAt(const TMap &map, int x, int y);

// The binding source: the one selected device when it takes its state from
// bound devices; its bound devices are marked (drawn with a red frame).
// nullptr (and no marks) otherwise.
TDevice *UpdateShowAsBinded(TMap &map);
// Alt-click on a device while a binding source is selected: the device
// leaves the source's bound list when it is in it, else joins it (never the
// source itself); a device that takes its state from bound devices gets the
// source in its own list, or loses it, likewise. The bound states follow.
// False when nothing changed.
bool ToggleBinding(TMap &map, TDevice *source, TDevice *device);

// A click on an object: with add its selection flips; without, an
// unselected object becomes the only one selected.
void SelectObject(TMap &map, TGrObject *object, bool add);
// The rubber band (map coordinates, corners included): every object decides.
void SelectInBand(TMap &map, const QRect &band, bool add);
void SelectAll(TMap &map);

// Nodes of unselected lines that follow the selected devices they lie on
// while these are dragged.
using TLinkedNodes = std::vector<std::pair<TPolyLine *, int>>;
// Moves the selection by dx, dy (object is selected first when it is not),
// never past the map's left or top edge. linked is filled on the first move
// when lines follow devices. False when nothing could move.
bool MoveSelection(TMap &map, TGrObject *object, int dx, int dy, bool first, bool add, TLinkedNodes &linked);

// The box of the selected objects that can be aligned: by their pictures,
// or with full (picture and caption). Invalid when there are none.
QRect SelectedBox(const TMap &map, bool full);

enum class TAlign { Left, Right, Top, Bottom, CenterHor, CenterVert };
// False (nothing changed) without a selected object that can be aligned.
bool Align(TMap &map, TAlign how);
// Distributes more than two selected objects evenly between the outer two;
// false when there are fewer.
bool Arrange(TMap &map, bool horizontal, bool byLabels);
// Selected objects' left and top edges, and selected lines' nodes (only the
// active one when a line has one), onto the grid.
bool AlignToGrid(TMap &map);
// The whole map turns by 90 degrees about its used area; labels stay.
void Rotate(TMap &map, bool clockwise);
// The whole map reversed left to right (Mirror) or top to bottom (Flip).
void Mirror(TMap &map);
void Flip(TMap &map);
// Line nodes inside a selected device's picture move to its centre; false
// without a selected device.
bool CenterLines(TMap &map);
// Line nodes lying on a device's picture are attached to it.
void LinkLinesToDevices(TMap &map);
// The largest right and bottom edges of the map's objects, plus 5.
QSize MaxPos(const TMap &map);

enum class TDeleteResult { NothingSelected, Refused, Deleted };
// Devices (last to first), lines, then labels; confirm asks once, before
// the first kind that has something selected (message key of the question).
TDeleteResult DeleteSelected(TMap &map, bool confirm, const std::function<bool(const QString &key)> &ask);

// The selected devices whose probing can be suspended stop being probed, or
// are probed again.
void SuspendSelected(TMap &map, bool suspend);
// Tab on a line walks its nodes: the next one becomes active, and past the
// last the whole line is selected again.
void NextLineNode(TPolyLine &line);
// The selected lines and target take the colour.
void SetLinesColor(TMap &map, TPolyLine *target, qint32 color);
// The selected labels and target take the font.
void SetLabelsFont(TMap &map, TGrLabel *target, const FontSpec &font);
// Takes a node off the line; a line left with fewer than two nodes leaves
// the map (and is freed). True when the line was removed.
bool DeleteLineNode(TMap &map, TPolyLine &line, int node);

} // namespace MapEditModel

// What the mouse editor needs of the window.
class IMapEditView {
public:
    virtual ~IMapEditView() = default;
    // The map is in edit mode and not locked.
    virtual bool EnableMoving() const = 0;
    virtual QPoint ScrollPosition() const = 0;
    virtual void SetScrollPosition(const QPoint &pos) = 0;
    // The part of the map shown (map coordinates); empty for none.
    virtual QRect VisibleArea() const { return {}; }
    virtual void Repaint() = 0;
    // The pop-up menu for what lies under the point (map coordinates).
    virtual void ShowPopupMenu(const QPoint &point) = 0;
    virtual void DeviceDoubleClick(TDevice *device) = 0;
    virtual void ConfigureLine(TPolyLine *line) = 0;
    virtual void ConfigureLabel(TGrLabel *label) = 0;
    virtual void Status(const QString &text) = 0;
    // One undo step after a finished change.
    virtual void Changed() = 0;
    // A line was finished or given up: the cycle starts again.
    virtual void LineEnded() {}
    // A device was clicked while a notification rule waits for its device
    // to be picked: true when the rule's dialog takes the click.
    virtual bool DevicePicked() { return false; }
};

// The mouse on the map: press, move, release and double click, with the
// modifiers of each. Points are map coordinates; view points are those of
// the visible area (panning follows them).
class TMapEditor {
public:
    enum TButton { Left, Right, Middle };
    struct TKeys {
        bool Shift = false;
        bool Ctrl = false;
        bool Alt = false;
    };

    explicit TMapEditor(IMapEditView &view) : view_(view) {}

    void Press(const QPoint &point, const QPoint &viewPoint, TButton button, TKeys keys);
    void Move(const QPoint &point, const QPoint &viewPoint, TKeys keys);
    void Release(const QPoint &point, TButton button, TKeys keys);
    void DoubleClick(const QPoint &point);
    // The hint to show for the pointer with no button held; none while a
    // button is held or a line is being drawn.
    std::optional<QString> Hover(const QPoint &point) const;

    // Line drawing, from the Add Line command until finished or cancelled.
    void StartLine();
    void CancelLine();
    bool DrawingLine() const { return drawingLine_; }
    TPolyLine *LineDrawn() const { return line_; }

    bool ButtonDown() const { return buttonDown_; }
    bool Moving() const { return moved_; }
    bool Panning() const { return panning_; }
    bool RubberBand() const { return band_; }
    QRect Band() const { return QRect(bandFrom_, bandTo_).normalized(); }
    QPoint BandFrom() const { return bandFrom_; }
    QPoint BandTo() const { return bandTo_; }
    // The map's selection rectangle: the last rubber band, which stays after
    // the band ends; its size is the distance of the corners, so a click
    // without dragging leaves an empty one.
    QRect SelectionArea() const
    {
        return QRect(QPoint(qMin(bandFrom_.x(), bandTo_.x()), qMin(bandFrom_.y(), bandTo_.y())),
                     QSize(qAbs(bandTo_.x() - bandFrom_.x()), qAbs(bandTo_.y() - bandFrom_.y())));
    }
    // The point of the last press (where devices and labels are added).
    QPoint PressPoint() const { return press_; }
    const MapEditModel::THit &Hit() const { return hit_; }
    void ClearHit() { hit_ = {}; }

private:
    // Dragging past the edge of the visible area scrolls that way.
    void autoScroll(const QPoint &point);

    IMapEditView &view_;
    QElapsedTimer lastAutoScroll_;
    bool buttonDown_ = false;
    bool moved_ = false;
    bool firstMove_ = false;
    bool panning_ = false;
    bool ignoreRelease_ = false;
    bool shift_ = false;
    bool right_ = false;
    QPoint press_;
    QPoint last_;
    QPoint pressView_;
    QPoint pressScroll_;
    bool band_ = false;
    QPoint bandFrom_;
    QPoint bandTo_;
    MapEditModel::THit hit_;
    MapEditModel::TLinkedNodes linked_;
    bool drawingLine_ = false;
    bool waitFirstNode_ = false;
    TPolyLine *line_ = nullptr;
};

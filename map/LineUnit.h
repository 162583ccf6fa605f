#pragma once
// Cable lines: polylines of nodes between devices, hit-tested with a 3-pixel
// tolerance, edited node by node, stored in the map file as "Line<n>".
#include "Join.h"
#include "ColorUnit.h"
#include "GrObjectUnit.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QColor;
class QPainter;
class TMyIniFile;

class TNode {
public:
    TNode() = default;
    TNode(int x, int y) : X(x), Y(y) {}
    int X = 0;
    int Y = 0;
    // The node shows an edit handle.
    bool Marked = false;
    bool Spare = false;
    // The device this line end is attached to, by ID (-1 none), so that a
    // deleted device never leaves a dangling end.
    int DeviceID = -1;

    void Assign(const TNode &source)
    {
        X = source.X;
        Y = source.Y;
        Marked = source.Marked;
    }
    // The edit handle, with the canvas's pen and brush.
    void PaintTo(QPainter &canvas, int dx, int dy) const;
};

// What a new line takes, and what a stored line without "Color" reads; the
// main settings keep these up to date.
struct TLineDefaults {
    TColor Color = clLime;
    int Style = 0;
    int Thickness = 1;
    int TypeID = 0;
};

class TPolyLine : public TGrObject {
public:
    TPolyLine();

    int ActiveNode = -1;
    TColor Color;
    int Style;
    int Thickness;
    QString Hint;
    int TypeID;
    int Length = 0;
    std::vector<std::unique_ptr<TNode>> Nodes;
    QString CabiningDate;

    int NodeCount() const { return int(Nodes.size()); }
    TNode *GetNode(int index) const;
    void AddNode(int x, int y);
    void InsertNode(int index, int x, int y);
    void DeleteNode(int index);
    void SetActiveNode(int index);

    void SetSelected(bool value) override;
    void SetLeft(int) override {}
    void SetTop(int) override {}
    int GetWidth() const override;
    int GetHeight() const override;
    int GetLeft() const override;
    int GetTop() const override;
    void Assign(const TGrObject &source) override;
    std::unique_ptr<TGrObject> NewCopy() const override;
    void Move(int dx, int dy) override;
    void OnSelect(int x1, int y1, int x2, int y2, bool add) override;
    // Lines never take part in alignment.
    bool CanAlign() const override { return false; }
    void AlignCenterHor(int) override {}
    void AlignCenterVert(int) override {}
    void AlignTop(int) override {}
    void AlignBottom(int) override {}
    void AlignLeft(int) override {}
    void AlignRight(int) override {}

    // The polyline through every node, shifted by dx, dy, in the line's
    // colour, or in colour when one is given (printing in one colour).
    void PaintTo(QPainter &canvas, int dx, int dy, const QColor *colour = nullptr) const;
    // For a selected line, the handle of every marked node, with the
    // canvas's pen and brush.
    void PaintRectsTo(QPainter &canvas, int dx, int dy) const;

    // For a selected line: the last marked node whose handle (3 px around
    // the node) holds the point; it becomes the found node.
    bool ProcessFindSelected(int x, int y);
    // The first segment within tolerance of the point; it and the point
    // become the last segment hit.
    bool LineInPos(int x, int y);
    // The structured hint: the line's own hint as text, and lines for its
    // type, length and cabling date as status; without a hint of its own
    // those lines are the text.
    QString GetFullHint() const;

    // The line's map-file section is current in ini.
    void Load(const TMyIniFile &ini);
    void Save(TMyIniFile &ini) const;

    // The line dialog, installed by the unit that builds it; False (no
    // change) while none is installed.
    bool Configure();
    // Its dialog; the desktop's wiring installs it (SettingsDialogs::Install).
    static TJoin<bool(TPolyLine &)> ConfigureHook;
};

// A non-owning list of lines.
using TLines = std::vector<TPolyLine *>;

// Whether point p lies within 3 pixels of the segment n1..n2 (ends included
// with a 2-pixel allowance); a zero-length segment never hits.
bool VectorInPos(const QPoint &n1, const QPoint &n2, const QPoint &p);

namespace LineUnit {
TLineDefaults &NewLineDefaults();

// The results of the last hit tests.
struct TFound {
    TPolyLine *Line = nullptr;
    int Node = -1;
    int Segment = -1; // of the last LineInPos hit, -1 none
    QPoint Point;
};
TFound &Found();
void ClearFound();

// Inserts a node after the segment of the last LineInPos hit, at the hit
// point; without a hit, midway along the segment that starts at the found
// node (at most the last-but-one; the last-but-one when none was found).
void InsertNodeInLine(TPolyLine &line);
} // namespace LineUnit

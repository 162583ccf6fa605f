#pragma once
// Text labels: a framed, optionally filled box of text placed freely on a
// map. An auto-sized label follows its text; a resizable one keeps the size
// its corners were dragged to.
#include "Join.h"
#include "ColorUnit.h"
#include "FontTextUnit.h"
#include "GrObjectUnit.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class TMyIniFile;

class TGrLabel : public TGrObject {
public:
    TGrLabel();

    int Left = 10;
    int Top = 10;
    int Width = 10;
    int Height = 10;
    QString Text;
    FontSpec Font;
    bool AutoSize = true;
    int HAlign = 1; // 0 left, 1 centre, 2 right
    int VAlign = 0; // 0 top, 1 centre, 2 bottom
    bool Brush = true;
    TColor BrushColor = clAqua;
    int Shadow = 0;
    bool Frame = true;
    TColor FrameColor = clBlack;
    int Thickness = 1;

    void SetLeft(int x) override { Left = x; }
    void SetTop(int y) override { Top = y; }
    int GetWidth() const override { return Width; }
    int GetHeight() const override { return Height; }
    int GetLeft() const override { return Left; }
    int GetTop() const override { return Top; }
    void Assign(const TGrObject &source) override;
    std::unique_ptr<TGrObject> NewCopy() const override;
    void Move(int dx, int dy) override;
    void OnSelect(int x1, int y1, int x2, int y2, bool add) override;
    void AlignCenterHor(int x) override { Left = x - Width / 2; }
    void AlignCenterVert(int y) override { Top = y - Height / 2; }
    void AlignTop(int y) override { Top = y; }
    void AlignBottom(int y) override { Top = y - Height; }
    void AlignLeft(int x) override { Left = x; }
    void AlignRight(int x) override { Left = x - Width; }

    // Corners: 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left.
    QPoint CornerPoint(int corner) const;
    // The 6 x 6 handle centred on a corner.
    QRect GetRect(int corner) const;
    // For a selected label: some corner lies in rect (edges included).
    bool NodeInRectExist(const QRect &rect) const;
    // For a selected label: the first corner whose handle holds the point;
    // it becomes the found label and corner.
    bool ProcessFindSelectedNode(int x, int y);
    // Auto-sized: anywhere in the box; resizable: only within 2 pixels of an
    // edge, so a click inside reaches what lies under it.
    bool ProcessFindSelectedWhole(int x, int y);
    // Dragging a corner of a resizable label; the opposite corner stays put
    // and neither side goes below 10. An auto-sized label moves instead.
    void OnNodeNoved(int corner, int dx, int dy);

    // The text layout as drawn: with AutoSize the box is sized to the text
    // first; then the top-left point of each line.
    struct TLayout {
        QStringList Lines;
        QList<QPoint> Origins;
        int LineHeight = 0;
    };
    TLayout Layout();

    // Shadow, box, frame and text, shifted by dx, dy; an auto-sized label
    // takes the size of its text first.
    void PaintTo(QPainter &canvas, int dx, int dy);
    // For a selected label, a handle on each corner: cyan while auto-sized,
    // yellow while resizable; the pen is the canvas's.
    void PaintRectsTo(QPainter &canvas, int dx, int dy) const;

    // The label's map-file section is current in ini.
    void Load(const TMyIniFile &ini);
    void Save(TMyIniFile &ini) const;

    // The label dialog, installed by the unit that builds it; False (no
    // change) while none is installed.
    bool Configure();
    // Its dialog; the desktop's wiring installs it (SettingsDialogs::Install).
    static TJoin<bool(TGrLabel &)> ConfigureHook;
};

using TGrLabels = std::vector<TGrLabel *>;

namespace GrLabelUnit {
// The font of a new label.
FontSpec DefaultFont();

struct TFound {
    TGrLabel *Label = nullptr;
    int Corner = 0;
};
TFound &Found();
} // namespace GrLabelUnit

/*
 * Implements text labels: corner geometry and hit tests for editing, multi-line text layout,
 * painting, and reading and writing a label's map-file section. Layout is where an auto-sized
 * label's Width and Height are recomputed, and PaintTo calls it first, so such a box follows its
 * text on every paint. Editing code finds a label either by a corner handle
 * (ProcessFindSelectedNode records label and corner in the shared GrLabelUnit::Found) or by its
 * body (ProcessFindSelectedWhole records only the label); OnNodeNoved then reshapes the label by
 * the recorded corner. Assign, Move, corner drags and Load call MapIndex::Touch before changing
 * anything.
 */
#include "GrLabelUnit.h"

#include "MainWindowHooks.h"
#include "AppearanceUnit.h"
#include "MapDrawUnit.h"
#include "MapIndexUnit.h"
#include "QtConvertUnit.h"
#include "MyIniFileUnit.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace GrLabelUnit {

FontSpec DefaultFont()
{
    FontSpec font;
    font.name = QStringLiteral("DejaVu Sans");
    return font;
}

// A function-local static: one record for the whole program, made on first use, shared by every
// label and map.
TFound &Found()
{
    static TFound found;
    return found;
}

} // namespace GrLabelUnit

TGrLabel::TGrLabel() : Font(GrLabelUnit::DefaultFont()) {}

TJoin<bool(TGrLabel &)> TGrLabel::ConfigureHook{"TGrLabel::ConfigureHook", TJoinBy::Window};

// An uninstalled hook yields an empty function, which is answered with false, i.e. no change.
bool TGrLabel::Configure()
{
    const auto configure = ConfigureHook.Function();
    return configure ? configure(*this) : false;
}

// A source that is not a label, or the label itself, is ignored entirely, so not even the
// selection is copied; the base call at the end copies Selected through SetSelected.
void TGrLabel::Assign(const TGrObject &source)
{
    const auto *src = dynamic_cast<const TGrLabel *>(&source);
    if (!src || src == this)
        return;
    MapIndex::Touch();
    Text = src->Text;
    Font = src->Font;
    AutoSize = src->AutoSize;
    HAlign = src->HAlign;
    VAlign = src->VAlign;
    Brush = src->Brush;
    BrushColor = src->BrushColor;
    Shadow = src->Shadow;
    Frame = src->Frame;
    FrameColor = src->FrameColor;
    Thickness = src->Thickness;
    Left = src->Left;
    Top = src->Top;
    Width = src->Width;
    Height = src->Height;
    TGrObject::Assign(source);
}

// Assign also copies the selection flag, so a copy of a selected label starts selected.
std::unique_ptr<TGrObject> TGrLabel::NewCopy() const
{
    auto copy = std::make_unique<TGrLabel>();
    copy->Assign(*this);
    return copy;
}

void TGrLabel::Move(int dx, int dy)
{
    MapIndex::Touch();
    Left += dx;
    Top += dy;
}

// The whole box must lie inside the band, edges included; the band is taken as given, so with x1 >
// x2 no label fits.
void TGrLabel::OnSelect(int x1, int y1, int x2, int y2, bool add)
{
    ApplyBand(x1 <= Left && y1 <= Top && Left + Width <= x2 && Top + Height <= y2, add);
}

// Any number other than 1 to 3 yields the bottom-left corner.
QPoint TGrLabel::CornerPoint(int corner) const
{
    switch (corner) {
    case 1: return QPoint(Left, Top);
    case 2: return QPoint(Left + Width, Top);
    case 3: return QPoint(Left + Width, Top + Height);
    default: return QPoint(Left, Top + Height);
    }
}

// For a corner at (10, 10) the handle runs from (7, 7) to (13, 13), both points inside the QRect.
QRect TGrLabel::GetRect(int corner) const
{
    const QPoint c = CornerPoint(corner);
    return QRect(QPoint(c.x() - 3, c.y() - 3), QPoint(c.x() + 3, c.y() + 3));
}

bool TGrLabel::NodeInRectExist(const QRect &rect) const
{
    if (!Selected)
        return false;
    for (int corner = 1; corner <= 4; ++corner) {
        if (rect.contains(CornerPoint(corner)))
            return true;
    }
    return false;
}

// Corners are tried in order 1 to 4, so where handles overlap the lower-numbered corner wins.
bool TGrLabel::ProcessFindSelectedNode(int x, int y)
{
    if (!Selected)
        return false;
    for (int corner = 1; corner <= 4; ++corner) {
        if (GetRect(corner).contains(x, y)) {
            GrLabelUnit::Found() = {this, corner};
            return true;
        }
    }
    return false;
}

// For a resizable label with Left 10 and Width 50, a point at x 12 within the vertical span hits
// the left edge, while x 30 hits nothing. Only Label is set; Found's Corner keeps whatever it
// held.
bool TGrLabel::ProcessFindSelectedWhole(int x, int y)
{
    const int right = Left + Width;
    const int bottom = Top + Height;
    bool hit;
    if (AutoSize) {
        hit = x >= Left && x <= right && y >= Top && y <= bottom;
    } else {
        const bool inX = x >= Left - 2 && x <= right + 2;
        const bool inY = y >= Top - 2 && y <= bottom + 2;
        hit = (inY && (std::abs(x - Left) <= 2 || std::abs(x - right) <= 2)) ||
              (inX && (std::abs(y - Top) <= 2 || std::abs(y - bottom) <= 2));
    }
    if (hit)
        GrLabelUnit::Found().Label = this;
    return hit;
}

// Example of dragging corner 1 with Left 10, Width 40 and dx 35: the new width is max(10, 5) = 10,
// Left becomes 40, and the right edge stays at 50.
void TGrLabel::OnNodeNoved(int corner, int dx, int dy)
{
    MapIndex::Touch();
    if (AutoSize) {
        Move(dx, dy);
        return;
    }
    auto shrinkFromStart = [](int &start, int &size, int delta) {
        const int newSize = std::max(10, size - delta);
        start += size - newSize;
        size = newSize;
    };
    auto growAtEnd = [](int &size, int delta) { size = std::max(10, size + delta); };
    switch (corner) {
    case 1:
        shrinkFromStart(Left, Width, dx);
        shrinkFromStart(Top, Height, dy);
        break;
    case 2:
        growAtEnd(Width, dx);
        shrinkFromStart(Top, Height, dy);
        break;
    case 3:
        growAtEnd(Width, dx);
        growAtEnd(Height, dy);
        break;
    case 4:
        shrinkFromStart(Left, Width, dx);
        growAtEnd(Height, dy);
        break;
    default:
        break;
    }
}

// Carriage returns are removed so CRLF text splits into the same lines as LF text; an empty text
// still gives one empty line, so an auto-sized empty label is half + 12 wide.
TGrLabel::TLayout TGrLabel::Layout()
{
    ITextMeasurer &m = MapHooks::TextMeasurer();
    const QFont font = FontSpecToQFont(Font);
    TLayout out;
    QString text = Text;
    text.remove(QLatin1Char('\r'));
    out.Lines = text.split(QLatin1Char('\n'));
    out.LineHeight = m.TextHeight(font);
    const int textHeight = int(out.Lines.size()) * out.LineHeight;
    QList<int> widths;
    int widest = 0;
    for (const QString &line : out.Lines) {
        widths.append(m.TextWidth(font, line));
        widest = std::max(widest, widths.back());
    }
    const int half = Thickness / 2;
    if (AutoSize) {
        Width = half + widest + 12;
        Height = half + textHeight + 12;
    }
    // VAlign 1 centres the text block in the whole box, ignoring the frame; any value other than 0
    // or 1 aligns to the bottom, and HAlign below behaves the same way for right alignment.
    int y = VAlign == 0   ? Top + half + 6
            : VAlign == 1 ? Top + (Height - textHeight) / 2
                          : Top + Height - half - 6 - textHeight;
    for (qsizetype i = 0; i < out.Lines.size(); ++i) {
        const int w = widths[i];
        const int x = HAlign == 0   ? Left + half + 6
                      : HAlign == 1 ? Left + (Width - w) / 2
                                    : Left + Width - half - 6 - w;
        out.Origins.append(QPoint(x, y));
        y += out.LineHeight;
    }
    return out;
}

// The box is taken after Layout, so an auto-sized label is drawn at its new size even when it has
// no text.
void TGrLabel::PaintTo(QPainter &canvas, int dx, int dy)
{
    const TLayout layout = Layout();
    const QRect box(Left + dx, Top + dy, Width, Height);
    // The shadow is black, offset by Shadow down and right, and drawn only under a filled box,
    // which is then painted over it.
    if (Brush && Shadow > 0)
        canvas.fillRect(box.translated(Shadow, Shadow), Qt::black);
    if (Brush)
        canvas.fillRect(box, ColorToQColor(BrushColor));
    if (Frame) {
        canvas.setPen(QPen(ColorToQColor(FrameColor), std::max(1, Thickness), Qt::SolidLine, Qt::SquareCap,
                           Qt::MiterJoin));
        canvas.setBrush(Qt::NoBrush);
        // Shrinking by one pixel keeps a one-pixel frame inside the Width by Height box.
        canvas.drawRect(box.adjusted(0, 0, -1, -1));
    }
    if (Text.isEmpty())
        return;
    // Font and pen are set only when there is text, and they stay on the canvas afterwards.
    const QFont font = FontSpecToQFont(Font);
    canvas.setFont(font);
    canvas.setPen(ColorToQColor(Font.colour));
    // Each origin is the top of its line; the baseline lies the ascent below.
    const int ascent = QFontMetrics(font).ascent();
    for (qsizetype i = 0; i < layout.Lines.size(); ++i)
        canvas.drawText(layout.Origins[i] + QPoint(dx, dy + ascent), layout.Lines[i]);
}

void TGrLabel::PaintRectsTo(QPainter &canvas, int dx, int dy) const
{
    if (!Selected)
        return;
    canvas.setBrush(AutoSize ? QColor(0x00, 0xFF, 0xFF) : QColor(0xFF, 0xFF, 0x00));
    for (int corner = 1; corner <= 4; ++corner) {
        const QPoint c = CornerPoint(corner);
        MapDraw::PaintHandle(canvas, c.x() + dx, c.y() + dy);
    }
}

// Width and Height are read only for a resizable label; an auto-sized one keeps its old size until
// Layout runs at paint time. An unparsable font leaves Font as it was.
void TGrLabel::Load(const TMyIniFile &ini)
{
    MapIndex::Touch();
    Text = ini.ReadText(QStringLiteral("Text"), QString());
    ReadFontChecked(ini, QStringLiteral("Font"), Font);
    AutoSize = ini.ReadBool(QStringLiteral("AutoSize"), true);
    HAlign = ini.ReadInteger(QStringLiteral("HAlign"), 1);
    VAlign = ini.ReadInteger(QStringLiteral("VAlign"), 0);
    Left = ini.ReadInteger(QStringLiteral("Left"), 10);
    Top = ini.ReadInteger(QStringLiteral("Top"), 10);
    if (!AutoSize) {
        Width = ini.ReadInteger(QStringLiteral("Width"), 10);
        Height = ini.ReadInteger(QStringLiteral("Height"), 10);
    }
    Brush = ini.ReadBool(QStringLiteral("Brush"), true);
    BrushColor = ReadColorChecked(ini, QStringLiteral("BrushColor"), clAqua);
    Shadow = ini.ReadInteger(QStringLiteral("Shadow"), 0);
    Frame = ini.ReadBool(QStringLiteral("Frame"), true);
    FrameColor = ReadColorChecked(ini, QStringLiteral("FrameColor"), clBlack);
    Thickness = ini.ReadInteger(QStringLiteral("Thickness"), 1);
}

// Keys equal to their defaults are left out by the Def writers, colours and the shadow or
// thickness only with their brush or frame; Load falls back to the same defaults when a key is
// absent.
void TGrLabel::Save(TMyIniFile &ini) const
{
    // An empty text is still written, so the section always says it is a label.
    if (Text.isEmpty())
        ini.WriteString(QStringLiteral("Text"), QString());
    else
        ini.WriteText(QStringLiteral("Text"), Text);
    ini.WriteFont(QStringLiteral("Font"), Font);
    ini.WriteBoolDef(QStringLiteral("AutoSize"), AutoSize, true);
    ini.WriteIntegerDef(QStringLiteral("HAlign"), HAlign, 1);
    ini.WriteIntegerDef(QStringLiteral("VAlign"), VAlign, 0);
    ini.WriteInteger(QStringLiteral("Left"), Left);
    ini.WriteInteger(QStringLiteral("Top"), Top);
    if (!AutoSize) {
        ini.WriteInteger(QStringLiteral("Width"), Width);
        ini.WriteInteger(QStringLiteral("Height"), Height);
    }
    ini.WriteBoolDef(QStringLiteral("Brush"), Brush, true);
    if (Brush) {
        ini.WriteColor(QStringLiteral("BrushColor"), BrushColor);
        ini.WriteIntegerDef(QStringLiteral("Shadow"), Shadow, 0);
    }
    ini.WriteBoolDef(QStringLiteral("Frame"), Frame, true);
    if (Frame) {
        ini.WriteColor(QStringLiteral("FrameColor"), FrameColor);
        ini.WriteIntegerDef(QStringLiteral("Thickness"), Thickness, 1);
    }
}

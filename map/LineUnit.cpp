/*
 * Implements polyline connections on the map and the hit tests for them. A TPolyLine owns its
 * nodes; Selected and ActiveNode together decide which nodes are Marked, and so which handles are
 * drawn and can be grabbed. Hit tests do not return what they found: ProcessFindSelected and
 * LineInPos write it into the program-wide TFound record. InsertNodeInLine later reads that record
 * to place a new node, so a hit test must come before the insert. Methods that change the nodes
 * call MapIndex::Touch.
 */
#include "LineUnit.h"

#include "AddressesUnit.h"
#include "AppearanceUnit.h"
#include "HintDataUnit.h"
#include "LanguageUnit.h"
#include "LineTypeUnit.h"
#include "MapDrawUnit.h"
#include "MapIndexUnit.h"
#include "MyIniFileUnit.h"
#include "QtConvertUnit.h"

#include <QPainter>
#include <QPolygon>

#include <QDate>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

TJoin<bool(TPolyLine &)> TPolyLine::ConfigureHook{"TPolyLine::ConfigureHook", TJoinBy::Window};

bool TPolyLine::Configure()
{
    const auto configure = ConfigureHook.Function();
    return configure ? configure(*this) : false;
}

TPolyLine::TPolyLine()
{
    // Read at construction, so changing the defaults affects only lines created afterwards.
    const TLineDefaults &d = LineUnit::NewLineDefaults();
    Color = d.Color;
    Style = d.Style;
    Thickness = d.Thickness;
    TypeID = d.TypeID;
}

TNode *TPolyLine::GetNode(int index) const
{
    if (index < 0 || index >= NodeCount())
        return nullptr;
    return Nodes[size_t(index)].get();
}

void TPolyLine::AddNode(int x, int y)
{
    MapIndex::Touch();
    auto node = std::make_unique<TNode>(x, y);
    node->Marked = Selected;
    Nodes.push_back(std::move(node));
    // Recomputes the marks of all nodes, the new one included; -1 stays -1.
    SetActiveNode(ActiveNode);
}

void TPolyLine::InsertNode(int index, int x, int y)
{
    MapIndex::Touch();
    // On three nodes, -5 inserts at the front and 99 appends at index 3.
    index = std::clamp(index, 0, NodeCount());
    auto node = std::make_unique<TNode>(x, y);
    node->Marked = Selected;
    Nodes.insert(Nodes.begin() + index, std::move(node));
    // The active node stays the same node.
    SetActiveNode(ActiveNode >= 0 && index <= ActiveNode ? ActiveNode + 1 : ActiveNode);
}

void TPolyLine::DeleteNode(int index)
{
    MapIndex::Touch();
    if (index < 0 || index >= NodeCount())
        return;
    Nodes.erase(Nodes.begin() + index);
    // Any deletion drops the active node, so a selected line marks every node again.
    SetActiveNode(-1);
}

void TPolyLine::SetActiveNode(int index)
{
    // An index past the end becomes 0, not -1. -1 means no active node, and then every node of a
    // selected line is marked; otherwise only the active node is.
    ActiveNode = index >= NodeCount() ? 0 : index;
    for (int i = 0; i < NodeCount(); ++i)
        Nodes[size_t(i)]->Marked = (ActiveNode < 0 && Selected) || i == ActiveNode;
}

void TPolyLine::SetSelected(bool value)
{
    // Skips only when nothing would change; a different value or an active node resets the node
    // marks.
    if (value == Selected && ActiveNode < 0)
        return;
    ActiveNode = -1;
    Selected = value;
    for (auto &node : Nodes)
        node->Marked = value;
}

int TPolyLine::GetLeft() const
{
    if (Nodes.empty())
        return 0;
    int v = Nodes.front()->X;
    for (const auto &n : Nodes)
        v = std::min(v, n->X);
    return v;
}

int TPolyLine::GetTop() const
{
    if (Nodes.empty())
        return 0;
    int v = Nodes.front()->Y;
    for (const auto &n : Nodes)
        v = std::min(v, n->Y);
    return v;
}

int TPolyLine::GetWidth() const
{
    if (Nodes.empty())
        return 0;
    int v = Nodes.front()->X;
    for (const auto &n : Nodes)
        v = std::max(v, n->X);
    // Nodes at x 5, 20 and 12 give left 5 and width 15; a line without nodes is an empty box at
    // 0,0.
    return v - GetLeft();
}

int TPolyLine::GetHeight() const
{
    if (Nodes.empty())
        return 0;
    int v = Nodes.front()->Y;
    for (const auto &n : Nodes)
        v = std::max(v, n->Y);
    return v - GetTop();
}

void TPolyLine::Assign(const TGrObject &source)
{
    const auto *src = dynamic_cast<const TPolyLine *>(&source);
    // Another kind of object or the line itself leaves everything as it is.
    if (!src || src == this)
        return;
    MapIndex::Touch();
    Color = src->Color;
    Style = src->Style;
    Thickness = src->Thickness;
    Length = src->Length;
    CabiningDate = src->CabiningDate;
    Hint = src->Hint;
    TypeID = src->TypeID;
    Nodes.clear();
    // Nodes are copied one by one, so the two lines never share a node.
    for (const auto &n : src->Nodes) {
        auto node = std::make_unique<TNode>();
        node->Assign(*n);
        Nodes.push_back(std::move(node));
    }
    SetActiveNode(src->ActiveNode);
    TGrObject::Assign(source);
}

std::unique_ptr<TGrObject> TPolyLine::NewCopy() const
{
    auto copy = std::make_unique<TPolyLine>();
    copy->Assign(*this);
    return copy;
}

void TPolyLine::Move(int dx, int dy)
{
    MapIndex::Touch();
    for (auto &n : Nodes) {
        n->X += dx;
        n->Y += dy;
    }
}

void TPolyLine::OnSelect(int x1, int y1, int x2, int y2, bool add)
{
    bool inside = true;
    for (const auto &n : Nodes) {
        // Bounds are inclusive; a line without nodes counts as inside the band.
        if (n->X < x1 || n->X > x2 || n->Y < y1 || n->Y > y2) {
            inside = false;
            break;
        }
    }
    ApplyBand(inside, add);
}

void TNode::PaintTo(QPainter &canvas, int dx, int dy) const
{
    MapDraw::PaintHandle(canvas, X + dx, Y + dy);
}

namespace {

Qt::PenStyle penStyle(int style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    // Styles outside 1 to 4 draw solid.
    default: return Qt::SolidLine;
    }
}

} // namespace

void TPolyLine::PaintTo(QPainter &canvas, int dx, int dy, const QColor *colour) const
{
    // A line of fewer than two nodes draws nothing.
    if (Nodes.size() < 2)
        return;
    // A given colour overrides the line's own, and a thickness below 1 is drawn as 1.
    canvas.setPen(QPen(colour ? *colour : ColorToQColor(Color), std::max(1, Thickness), penStyle(Style),
                       Qt::RoundCap, Qt::RoundJoin));
    QPolygon points(int(Nodes.size()));
    for (int i = 0; i < NodeCount(); ++i)
        points.setPoint(i, Nodes[size_t(i)]->X + dx, Nodes[size_t(i)]->Y + dy);
    canvas.drawPolyline(points);
}

void TPolyLine::PaintRectsTo(QPainter &canvas, int dx, int dy) const
{
    if (!Selected)
        return;
    for (const auto &n : Nodes) {
        if (n->Marked)
            n->PaintTo(canvas, dx, dy);
    }
}

bool TPolyLine::ProcessFindSelected(int x, int y)
{
    if (!Selected)
        return false;
    bool found = false;
    // The scan does not stop at a hit, so of overlapping handles the last node wins; a handle is
    // the 7 by 7 square around the node.
    for (int i = 0; i < NodeCount(); ++i) {
        const TNode &n = *Nodes[size_t(i)];
        if (n.Marked && x >= n.X - 3 && x <= n.X + 3 && y >= n.Y - 3 && y <= n.Y + 3) {
            LineUnit::Found().Line = this;
            LineUnit::Found().Node = i;
            found = true;
        }
    }
    return found;
}

bool TPolyLine::LineInPos(int x, int y)
{
    const QPoint p(x, y);
    // The first segment near the point wins; only Segment and Point are set, not Line.
    for (int i = 0; i + 1 < NodeCount(); ++i) {
        const TNode &a = *Nodes[size_t(i)];
        const TNode &b = *Nodes[size_t(i + 1)];
        if (VectorInPos(QPoint(a.X, a.Y), QPoint(b.X, b.Y), p)) {
            LineUnit::Found().Segment = i;
            LineUnit::Found().Point = p;
            return true;
        }
    }
    return false;
}

QString TPolyLine::GetFullHint() const
{
    const auto line = [](const char *key, const QString &value) {
        // The key is translated through Msg before it is shown.
        return QStringLiteral("<b>") + Msg(QLatin1String(key)) + QStringLiteral(":</b> ") + value;
    };
    QStringList status;
    if (const TLineType *type = TLineTypeUnit::LineTypes().FindByID(TypeID))
        status.append(line("Type", type->Name));
    // Zero or negative lengths are left out.
    if (Length > 0)
        status.append(line("Length", QString::number(Length) + QStringLiteral(" m. ")));
    if (!CabiningDate.isEmpty()) {
        // Stored as YYYY-MM-DD; a text that is no such date is shown as it is.
        const QDate date = QDate::fromString(CabiningDate, Qt::ISODate);
        status.append(line("CabiningDate",
                           date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : CabiningDate));
    }
    THintData hint;
    hint.Text = Hint;
    hint.Status = status.join(QStringLiteral("\r\n"));
    // Without a hint text the status lines take the text's place.
    if (hint.Text.isEmpty()) {
        hint.Text = hint.Status;
        hint.Status.clear();
    }
    return hint.ToHint();
}

void TPolyLine::Load(const TMyIniFile &ini)
{
    MapIndex::Touch();
    Color = ReadColorChecked(ini, QStringLiteral("Color"), LineUnit::NewLineDefaults().Color);
    Style = ini.ReadInteger(QStringLiteral("Style"), 0);
    Thickness = ini.ReadInteger(QStringLiteral("Thickness"), 1);
    Length = ini.ReadInteger(QStringLiteral("Length"), 0);
    CabiningDate = ini.ReadString(QStringLiteral("CabiningDate"), QString());
    TypeID = ini.ReadInteger(QStringLiteral("TypeID"), 0);
    Hint = ini.ReadText(QStringLiteral("Hint"), QString());
    Nodes.clear();
    // Reset before AddNode, so each SetActiveNode it calls keeps -1 and every node follows
    // Selected.
    ActiveNode = -1;
    for (const QPoint &p : ParsePointGroups(ini.ReadString(QStringLiteral("Nodes"), QString())))
        AddNode(p.x(), p.y());
}

void TPolyLine::Save(TMyIniFile &ini) const
{
    ini.WriteColor(QStringLiteral("Color"), Color);
    ini.WriteIntegerDef(QStringLiteral("Style"), Style, 0);
    ini.WriteIntegerDef(QStringLiteral("Thickness"), Thickness, 1);
    ini.WriteIntegerDef(QStringLiteral("Length"), Length, 0);
    ini.WriteStringDef(QStringLiteral("CabiningDate"), CabiningDate, QString());
    ini.WriteIntegerDef(QStringLiteral("TypeID"), TypeID, 0);
    QList<QPoint> points;
    for (const auto &n : Nodes)
        points.append(QPoint(n->X, n->Y));
    // Nodes are written in order, which is the order Load adds them back.
    ini.WriteString(QStringLiteral("Nodes"), FormatPointGroups(points));
    ini.WriteText(QStringLiteral("Hint"), Hint);
}

// Heron's formula gives the triangle's area from its three sides, and the height over n1-n2 is 2 *
// area / c. For n1 (0,0), n2 (10,0) and p (5,2): a = b ≈ 5.385, c = 10, s ≈ 10.385, q ≈ 100, so h
// = 2 and the point is a hit.
bool VectorInPos(const QPoint &n1, const QPoint &n2, const QPoint &p)
{
    auto dist = [](const QPoint &u, const QPoint &v) {
        const double dx = double(u.x()) - double(v.x());
        const double dy = double(u.y()) - double(v.y());
        return std::sqrt(dx * dx + dy * dy);
    };
    const double a = dist(p, n1);
    const double b = dist(p, n2);
    const double c = dist(n1, n2);
    const double s = (a + b + c) / 2;
    // A segment of zero length never matches.
    if (s < 1e-10 || c < 1e-10)
        return false;
    // For real lengths q is never negative; a negative q is rounding on a
    // point that lies on the line itself ((1,1) on (0,0)-(4,4)), so it counts
    // as distance 0 rather than as a miss.
    const double q = std::max(0.0, s * (s - a) * (s - b) * (s - c));
    const double h = 2 * std::sqrt(q) / c;
    if (h > 3)
        return false;
    // The end check lets the point lie up to 2 pixels past an end. On (0,0)-(10,0), p (11,0) gives
    // 11 - 2 ≤ 10 and hits, while p (13,0) gives 11 > 10 and misses.
    return !(a - 2 > c || b - 2 > c);
}

namespace LineUnit {

TLineDefaults &NewLineDefaults()
{
    static TLineDefaults defaults;
    return defaults;
}

TFound &Found()
{
    static TFound found;
    return found;
}

// Resets every field to TFound's defaults.
void ClearFound() { Found() = TFound(); }

void InsertNodeInLine(TPolyLine &line)
{
    TFound &f = Found();
    // After LineInPos, the new node goes between that segment's ends, at the clicked point.
    if (f.Segment >= 0 && f.Segment + 1 < line.NodeCount()) {
        line.InsertNode(f.Segment + 1, f.Point.x(), f.Point.y());
        return;
    }
    if (line.NodeCount() < 2)
        return;
    const int lastButOne = line.NodeCount() - 2;
    // Otherwise the node goes after the handle ProcessFindSelected found on this line, else after
    // the last but one node, at the segment's midpoint. Nodes (0,0), (10,5), (20,5) with nothing
    // found give start 1 and a new node at index 2, point (15,5).
    const int start = (f.Line == &line && f.Node >= 0) ? std::min(f.Node, lastButOne) : lastButOne;
    const TNode &a = *line.GetNode(start);
    const TNode &b = *line.GetNode(start + 1);
    // Integer halves truncate towards zero, as the map's coordinates always have.
    line.InsertNode(start + 1, int((qint64(a.X) + b.X) / 2), int((qint64(a.Y) + b.Y) / 2));
}

} // namespace LineUnit

// Drawing a map: a rich map rendered offscreen against a golden picture,
// with the colours and places the drawing rules fix sampled pixel by pixel;
// the background modes; printing in one colour; a part of the map drawn
// shifted, as the map view paints it.
#include "ErrorsUnit.h"
#include "GifWriter.h"
#include "GroupUnit.h"
#include "MapDrawUnit.h"
#include "MapIndexUnit.h"
#include "MapsUnit.h"
#include "PictureUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "UndoRedoUnit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QTemporaryDir>

#include <array>

using testutil::fixture;

namespace {

const QColor kTeal(0, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kCyan(0, 255, 255);
const QColor kSilver(192, 192, 192);
const QColor kOnBox(0, 160, 0);
const QColor kOffBox(200, 0, 0);
const QColor kMagenta(255, 0, 255);

// A device picture: a box of one colour with a black frame two pixels in, a
// white screen in the middle, and the four corner pixels in the colour that
// becomes transparent.
QImage boxPicture(const QColor &colour)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(kBlack);
    p.drawRect(2, 2, 27, 27);
    p.fillRect(8, 8, 16, 10, kWhite);
    p.end();
    for (const QPoint &c : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        image.setPixelColor(c, kMagenta);
    return image;
}

// Two frames of 24 x 16 with a black border and a transparent top-left pixel.
QList<giftest::TGifFrame> sideFrames(const QColor &first, const QColor &second)
{
    QList<giftest::TGifFrame> frames;
    for (const QColor &c : {first, second}) {
        QImage image = giftest::Solid(24, 16, c);
        QPainter p(&image);
        p.setPen(kBlack);
        p.drawRect(1, 1, 21, 13);
        p.end();
        frames.append({image, 0});
    }
    return frames;
}

class MapDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")))
            << "the map pictures are drawn with DejaVu Sans: scripts/setup installs fonts-dejavu-core";
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
        ErrorsUnit::Init();
        PictureUnit::ClearBackground();
        AppearanceUnit::DefaultAppearance() = TAppearance();
        LineUnit::NewLineDefaults() = TLineDefaults();
        GroupUnit::Groups().Clear();
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Images/On")));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Images/Off")));
        ASSERT_TRUE(boxPicture(kOnBox).save(home.filePath(QStringLiteral("Images/On/Box.png"))));
        ASSERT_TRUE(boxPicture(kOffBox).save(home.filePath(QStringLiteral("Images/Off/Box.png"))));
        ASSERT_TRUE(giftest::WriteGif(home.filePath(QStringLiteral("Images/On/Side.gif")),
                                      sideFrames(kOnBox, QColor(0, 0, 200))));
        ASSERT_TRUE(giftest::WriteGif(home.filePath(QStringLiteral("Images/Off/Side.gif")),
                                      sideFrames(kOffBox, QColor(255, 128, 0))));
        addGroup(1, QStringLiteral("Box"), 2, false);
        addGroup(2, QStringLiteral("Side"), 2, true);
        addGroup(3, QStringLiteral("Box"), 1, false);
        addGroup(4, QStringLiteral("Gone"), 2, false);
    }
    void TearDown() override
    {
        GroupUnit::Groups().Clear();
        PictureUnit::ClearBackground();
        ErrorsUnit::Init(); // the errors this test meant to cause
        SetProgramFolder(oldFolder);
    }

    void addGroup(int id, const QString &picture, quint8 pollMode, bool right)
    {
        auto g = std::make_unique<TGroup>();
        g->ID = id;
        g->PollMode = pollMode;
        g->Right = right;
        g->SetMainImageFileName(QStringLiteral("Images\\Off\\") + picture + QStringLiteral(".png"));
        g->SetPingImageFileName(QStringLiteral("Images\\On\\") + picture + QStringLiteral(".png"));
        if (picture == QStringLiteral("Side")) {
            g->SetMainImageFileName(QStringLiteral("Images\\Off\\Side.gif"));
            g->SetPingImageFileName(QStringLiteral("Images\\On\\Side.gif"));
        }
        GroupUnit::Groups().Add(std::move(g));
        GroupUnit::Groups().Sort();
    }

    // The fixture map in the states the golden picture shows.
    void loadRichMap(TMap &map)
    {
        ASSERT_TRUE(testutil::writeBytes(home.filePath(QStringLiteral("Maps/draw.map")),
                                         testutil::readBytes(fixture(QStringLiteral("map/draw.map")))));
        map.Load(QStringLiteral("Maps/draw.map"), true);
        ASSERT_EQ(map.Devices.Count(), 7);
        struct State {
            int ID;
            bool Alive;
            bool Selected;
            bool Suspended;
            bool Bound;
        };
        const State states[] = {
            {1, true, false, false, false},  {2, false, true, false, false}, {3, true, false, true, false},
            {4, false, false, false, false}, {5, false, false, false, true}, {6, true, false, false, false},
            {7, false, false, false, false},
        };
        for (const State &s : states) {
            TDevice *d = map.Devices.FindByID(s.ID);
            ASSERT_NE(d, nullptr);
            d->Alive = s.Alive;
            d->Selected = s.Selected;
            d->SuspendPing = s.Suspended;
            d->ShowAsBinded = s.Bound;
            d->UpdateCaptionRect();
        }
        map.Devices.FindByID(1)->Addresses.Get(0)->Alive = true;
        ASSERT_EQ(map.Lines.size(), 6u);
        map.Lines[1]->SetSelected(true);
        map.Lines[1]->SetActiveNode(1);
        map.Lines[2]->SetSelected(true);
        ASSERT_EQ(map.GrLabels.size(), 3u);
        map.GrLabels[1]->SetSelected(true);
        map.GrLabels[2]->SetSelected(true);
    }

    static QImage render(TMap &map, const QSize &size, const MapDraw::TDrawOptions &options = {})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        MapDraw::DrawMap(painter, map, options);
        painter.end();
        return image;
    }

    // The bounding box of the pixels in area that differ from the colour.
    static QRect inkBox(const QImage &image, const QRect &area, const QColor &background)
    {
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (QColor(image.pixel(x, y)) != background)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    QTemporaryDir home;
    QString oldFolder;
};

TEST_F(MapDrawTest, RichMapMatchesTheGoldenPicture)
{
    TMap map;
    loadRichMap(map);
    const QImage image = render(map, QSize(440, 340));
    const QString actual = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("map_draw_actual.png"));
    image.save(actual);

    const QImage golden = QImage(fixture(QStringLiteral("map/draw_golden.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(golden.size(), image.size()) << "render saved as " << actual.toStdString();
    // Glyph edges may differ a little between font library versions; the
    // shapes, places and colours may not.
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = golden.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            differing += d > 48 ? 1 : 0;
        }
    EXPECT_LE(differing, image.width() * image.height() / 400)
        << differing << " pixels differ; render saved as " << actual.toStdString();
}

TEST_F(MapDrawTest, RichMapColoursAndPlacesFollowTheRules)
{
    TMap map;
    loadRichMap(map);
    const QImage image = render(map, QSize(440, 340));
    auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
    const TDevice &router = *map.Devices.FindByID(1); // alive, 40,40, body 38 x 38
    const TDevice &core = *map.Devices.FindByID(2);   // down and selected, 160,40
    const TDevice &printer = *map.Devices.FindByID(3); // alive, suspended, name on the right
    const TDevice &lost = *map.Devices.FindByID(4);   // its pictures are missing
    ASSERT_EQ(QRect(router.Left, router.Top, router.Width, router.Height), QRect(40, 40, 38, 38));
    ASSERT_EQ(QRect(printer.Left, printer.Top, printer.Width, printer.Height), QRect(40, 150, 30, 22));
    ASSERT_EQ(QRect(lost.Left, lost.Top, lost.Width, lost.Height), QRect(200, 160, 20, 20));

    struct Sample {
        const char *What;
        QPoint Point;
        QColor Colour;
    };
    const Sample samples[] = {
        {"background", {438, 338}, kTeal},
        // The picture of the state at Left + 3, Top + 3; its corner pixels
        // (the bottom-left colour) are transparent.
        {"alive picture, top row", {44, 43}, kOnBox},
        {"alive picture, its frame", {45, 45}, kBlack},
        {"alive picture, its screen", {51, 51}, kWhite},
        {"transparent corner of the picture", {43, 43}, kTeal},
        {"transparent bottom-left of the picture", {43, 74}, kTeal},
        {"left of the picture", {42, 50}, kTeal},
        {"down picture", {164, 43}, kOffBox},
        // Selected: the body's outline in the selection colour.
        {"selection frame, left edge", {160, 60}, kYellow},
        {"selection frame, top edge", {180, 40}, kYellow},
        {"selection frame, bottom-right", {197, 77}, kYellow},
        {"inside the selection frame", {161, 60}, kTeal},
        // Bound marking: a red frame.
        {"bound marking frame", {300, 60}, kRed},
        // Suspended: the marker at Left + 2, Top + 4 over the picture.
        {"suspend marker, grey top-left", {42, 154}, QColor(0x80, 0x80, 0x80)},
        {"suspend marker, black bottom-right", {50, 162}, kBlack},
        {"suspend marker, first bar", {44, 157}, kBlack},
        {"suspend marker, gap between the bars", {46, 157}, kWhite},
        {"suspend marker, second bar", {47, 157}, kBlack},
        {"suspend marker, white inside", {43, 155}, kWhite},
        {"animated picture beside the marker", {60, 160}, kOnBox},
        // Extra addresses: 7 x 7 squares at Left + X, Top + Y - 1.
        {"extra address up, outline", {35, 42}, kBlack},
        {"extra address up, inside", {38, 45}, QColor(0, 255, 0)},
        {"extra address down, outline", {82, 59}, kBlack},
        {"extra address down, inside", {79, 56}, QColor(128, 0, 0)},
        // Lines: colour, thickness, under the devices.
        {"solid line", {120, 59}, kRed},
        {"solid line under a picture", {70, 59}, kOnBox},
        {"thick dashed line, centre", {100, 240}, QColor(0, 0, 255)},
        {"thick dashed line, one pixel off its centre", {201, 280}, QColor(0, 0, 255)},
        {"thick dashed line, two pixels off its centre", {202, 280}, kTeal},
        {"dotted line", {231, 240}, kYellow},
        {"thick solid line", {300, 307}, QColor(0, 255, 0)},
        // Handles: the active node of a line alone; every node of a line
        // selected whole; yellow with a red outline.
        {"active node handle, outline", {197, 240}, kRed},
        {"active node handle, inside", {200, 238}, kYellow},
        {"no handle on an inactive node", {17, 237}, kTeal},
        {"handle at the start of a selected line", {233, 243}, kRed},
        {"handle at the end of a selected line", {420, 240}, kYellow},
        // Labels: shadow, fill, frame, handles.
        {"label frame", {10, 12}, kBlack},
        {"label fill", {12, 10}, kCyan},
        {"resizable label frame, 3 px", {199, 30}, QColor(0, 0, 128)},
        {"resizable label frame, 3 px", {201, 30}, QColor(0, 0, 128)},
        {"resizable label, no fill", {240, 20}, kTeal},
        {"resizable label handle: yellow", {289, 57}, kYellow},
        {"resizable label handle outline", {287, 55}, kRed},
        {"auto-sized label handle: cyan", {361, 91}, kCyan},
        {"auto-sized label handle outline", {357, 87}, kRed},
        // A device that is down lies over one that is up.
        {"overlap shows the device that is down", {318, 176}, kOffBox},
    };
    for (const Sample &s : samples)
        EXPECT_EQ(at(s.Point.x(), s.Point.y()), s.Colour) << s.What << " at " << s.Point.x() << "," << s.Point.y();

    // The shadow: black, Shadow pixels right and down of the box.
    const TGrLabel &room = *map.GrLabels[0];
    EXPECT_EQ(at(room.Left + room.Width + 2, room.Top + room.Height + 2), kBlack);
    EXPECT_EQ(at(room.Left + room.Width + 2, room.Top + 2), kTeal);
    EXPECT_EQ(at(room.Left + room.Width + 2, room.Top + 5), kBlack);

    // Captions: under the picture, centred, with Indent 4 (top = Top +
    // Height + Indent - 3); beside it for a type that shows names on the
    // right; white while up, silver while down. The ink stays within the
    // caption's rectangle.
    struct Caption {
        const TDevice *Device;
        QColor Colour;
    };
    for (const Caption &c : {Caption{&router, kWhite}, Caption{&core, kSilver}, Caption{&printer, kWhite},
                             Caption{&lost, kSilver}}) {
        const TDevice &d = *c.Device;
        const QRect rect(d.CaptionLeft, d.CaptionTop, d.CaptionWidth, d.CaptionHeight);
        const QRect ink = inkBox(image, rect.adjusted(-1, -1, 3, 3), kTeal);
        SCOPED_TRACE(d.Caption.toStdString());
        EXPECT_TRUE(rect.adjusted(-1, 0, 1, 1).contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width()
                                                             << "x" << ink.height();
        EXPECT_GE(ink.width(), rect.width() - 3);
        // The font's ascent reaches above its capitals by a pixel or two.
        EXPECT_LE(ink.top(), rect.top() + 3);
        bool full = false;
        bool brighter = false;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x) {
                const QColor p = at(x, y);
                full = full || p == c.Colour;
                brighter = brighter || p.red() > c.Colour.red() || p.green() > c.Colour.green();
            }
        EXPECT_TRUE(full);
        EXPECT_FALSE(brighter);
    }
    EXPECT_EQ(router.CaptionTop, 40 + 38 + 4 - 3);
    EXPECT_EQ(router.CaptionLeft, 40 + 19 - router.CaptionWidth / 2);
    EXPECT_EQ(printer.CaptionLeft, 40 + 30 + 4 - 3);
    EXPECT_EQ(printer.CaptionTop, 150 + 11 - printer.CaptionHeight / 2);
    EXPECT_EQ(printer.Caption, QStringLiteral("Printer 10.0.0.9"));

    // The placeholder of a missing picture: an empty 20 x 20 body, and one
    // error for each missing file.
    EXPECT_EQ(inkBox(image, QRect(lost.Left, lost.Top, lost.Width, lost.Height), kTeal), QRect());
    EXPECT_EQ(ErrorList().size(), 1); // the down picture; "Lost" is never up here
    EXPECT_TRUE(LastError().contains(QStringLiteral("Images/Off/Gone.png")));
}

TEST_F(MapDrawTest, BackgroundModes)
{
    // A 30 x 20 picture: left half blue, right half white.
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).fillRect(0, 0, 15, 20, Qt::blue);
    ASSERT_TRUE(picture.save(home.filePath(QStringLiteral("Images/back.png"))));
    const QColor blue(0, 0, 255);
    TMap map;
    map.Appearance.BackGroundFileName = QStringLiteral("Images\\back.png");
    map.Appearance.BackGroundColor = clMaroon;
    const QColor maroon(128, 0, 0);
    struct Case {
        const char *Name;
        bool Tile;
        int Mode;
        QPoint Offset;
        QList<QPair<QPoint, QColor>> Samples;
    };
    const Case cases[] = {
        {"picture once, the rest in the background colour", false, 0, {0, 0},
         {{{0, 0}, blue}, {{20, 5}, kWhite}, {{30, 5}, maroon}, {{5, 20}, maroon}, {{70, 50}, maroon}}},
        {"tiled from the origin", true, 0, {0, 0},
         {{{0, 0}, blue}, {{30, 0}, blue}, {{45, 20}, kWhite}, {{65, 45}, blue}}},
        {"tiled from a shifted origin", true, 0, {-10, -5},
         {{{0, 0}, blue}, {{5, 0}, kWhite}, {{20, 15}, blue}, {{35, 20}, kWhite}}},
        {"background colour only", false, 1, {0, 0}, {{{0, 0}, maroon}, {{70, 50}, maroon}}},
        {"white", true, 2, {0, 0}, {{{0, 0}, kWhite}, {{70, 50}, kWhite}}},
    };
    for (const Case &c : cases) {
        map.Appearance.TileBackGroundImage = c.Tile;
        MapDraw::TDrawOptions options;
        options.BackgroundMode = c.Mode;
        options.Offset = c.Offset;
        const QImage image = render(map, QSize(80, 60), options);
        for (const auto &s : c.Samples)
            EXPECT_EQ(QColor(image.pixel(s.first)), s.second) << c.Name << " at " << s.first.x() << "," << s.first.y();
    }
    // A missing background leaves the colour, with one error however often it is drawn.
    map.Appearance.BackGroundFileName = QStringLiteral("Images/none.png");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(QColor(render(map, QSize(10, 10)).pixel(5, 5)), maroon);
    EXPECT_EQ(ErrorList().size(), 1);
}

TEST_F(MapDrawTest, PrintingInOneColour)
{
    TMap map;
    loadRichMap(map);
    MapDraw::TDrawOptions options;
    options.UniformColor = clBlack;
    options.BackgroundMode = 2;
    const QImage image = render(map, QSize(440, 340), options);
    auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
    // Lines, the selection frame and the names of devices that are up take
    // the colour; names of devices that are down keep the inactive colour.
    EXPECT_EQ(at(120, 59), kBlack);
    EXPECT_EQ(at(231, 260), kBlack);
    EXPECT_EQ(at(160, 60), kBlack);
    EXPECT_EQ(at(300, 60), kRed);
    const TDevice &router = *map.Devices.FindByID(1);
    const TDevice &core = *map.Devices.FindByID(2);
    auto captionHas = [&](const TDevice &d, const QColor &colour) {
        for (int y = d.CaptionTop; y < d.CaptionTop + d.CaptionHeight; ++y)
            for (int x = d.CaptionLeft; x < d.CaptionLeft + d.CaptionWidth; ++x)
                if (at(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(captionHas(router, kBlack));
    EXPECT_TRUE(captionHas(core, kSilver));
    EXPECT_FALSE(captionHas(core, kBlack));
}

TEST_F(MapDrawTest, ShiftedPartEqualsTheWholePicture)
{
    TMap map;
    loadRichMap(map);
    const QImage whole = render(map, QSize(440, 340));
    // The view draws only what it shows, shifted so that its top-left corner
    // is the map's point 150, 100; objects outside are passed over.
    MapDraw::TDrawOptions options;
    options.Offset = QPoint(-150, -100);
    const QImage part = render(map, QSize(200, 150), options);
    EXPECT_EQ(part, whole.copy(150, 100, 200, 150));

    // Clipped to a rectangle, the same pixels inside it.
    QImage clipped(440, 340, QImage::Format_RGB32);
    clipped.fill(Qt::black);
    QPainter painter(&clipped);
    painter.setClipRect(QRect(280, 140, 80, 70));
    MapDraw::DrawMap(painter, map);
    painter.end();
    EXPECT_EQ(clipped.copy(280, 140, 80, 70), whole.copy(280, 140, 80, 70));
    EXPECT_EQ(QColor(clipped.pixel(10, 10)), kBlack);
}

// Drawing looks only at what the map's grid places in view: a device, a
// line and a label moved far away are drawn at their new places and no
// longer at the old ones, and a restored snapshot (undo) brings them back.
TEST_F(MapDrawTest, DrawnWhereObjectsAreAfterMovesAndUndo)
{
    TMap map;
    loadRichMap(map);
    const TUndo loaded(map, nullptr);
    TDevice &router = *map.Devices.FindByID(1);
    TPolyLine &line = *map.Lines[0];
    TGrLabel &label = *map.GrLabels[0];
    // A pixel of the device picture, of the red line between its nodes, of
    // the label's box: each 50 px into a window of 200 x 150 at its place.
    const auto pixel = [&map](const QPoint &at) {
        MapDraw::TDrawOptions options;
        options.Offset = QPoint(50, 50) - at;
        return QColor(render(map, QSize(200, 150), options).pixel(50, 50));
    };
    const auto places = [&] {
        return std::array<QPoint, 3>{QPoint(router.Left + 7, router.Top + 7),
                                     QPoint(line.Nodes[0]->X + 60, line.Nodes[0]->Y),
                                     QPoint(label.Left + 2, label.Top + label.Height - 2)};
    };
    const std::array<QPoint, 3> before = places();
    std::array<QColor, 3> colours;
    for (size_t i = 0; i < 3; ++i)
        colours[i] = pixel(before[i]);
    EXPECT_EQ(colours[1], kRed);
    EXPECT_EQ(colours[2], kCyan);
    TMapIndex &grid = MapIndex::Of(map);
    const int builds = grid.Builds();
    ASSERT_GT(builds, 0);

    // Moved by editing, one at a time: each is drawn at its new place.
    router.SetPosLinked(3000, 2000);
    line.Move(3000, 2500);
    label.Move(2500, 3000);
    const std::array<QPoint, 3> after = places();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixel(after[i]), colours[i]);
        EXPECT_NE(pixel(before[i]), colours[i]);
    }
    EXPECT_GT(grid.Builds(), builds);
    TMapIndexFound found;
    grid.Find(map, QRect(after[0], QSize(1, 1)), found);
    EXPECT_EQ(found.Devices, std::vector<int>{map.Devices.IndexOf(&router)});

    // Undone: back at the old places, and gone from the new ones.
    loaded.Restore(map);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixel(before[i]), colours[i]);
        EXPECT_NE(pixel(after[i]), colours[i]);
    }
    grid.Find(map, QRect(after[0], QSize(1, 1)), found);
    EXPECT_TRUE(found.Devices.empty());
}

// A device a billion pixels away makes the grid's cells larger, not the
// grid larger: both it and the objects near the origin are still found.
TEST_F(MapDrawTest, FarApartObjectsStillFound)
{
    TMap map;
    loadRichMap(map);
    TDevice &router = *map.Devices.FindByID(1);
    TDevice &other = *map.Devices.FindByID(2);
    router.SetPosLinked(1000000000, 1000000000);
    TMapIndexFound found;
    TMapIndex &grid = MapIndex::Of(map);
    grid.Find(map, QRect(1000000000, 1000000000, 10, 10), found);
    EXPECT_EQ(found.Devices, std::vector<int>{map.Devices.IndexOf(&router)});
    grid.Find(map, QRect(other.Left, other.Top, 1, 1), found);
    EXPECT_NE(std::find(found.Devices.begin(), found.Devices.end(), map.Devices.IndexOf(&other)), found.Devices.end());
}

TEST_F(MapDrawTest, CaptionFollowsANewNameFont)
{
    TMap map;
    loadRichMap(map);
    const TDevice &router = *map.Devices.FindByID(1);
    const QRect area(0, router.Top + router.Height, 120, 40);
    const QRect before = inkBox(render(map, QSize(440, 340)), area, kTeal);
    // Drawn once in the old font, the caption is laid out anew in the new one.
    map.Appearance.NameFont.size = 12;
    const QRect after = inkBox(render(map, QSize(440, 340)), area, kTeal);
    EXPECT_GT(after.width(), before.width() * 5 / 4);
    EXPECT_GT(after.height(), before.height());
}

TEST_F(MapDrawTest, RubberBandAndTraceRoute)
{
    TMap map;
    loadRichMap(map);
    MapDraw::TDrawOptions options;
    options.RubberBand = true;
    options.BandFrom = QPoint(150, 140);
    options.BandTo = QPoint(100, 105); // any two opposite corners
    const QList<TMapDeviceRef> hops = {{map.SeqNo, 1, -1}, {map.SeqNo, 2, -1}};
    options.TraceRoute = &hops;
    const QImage image = render(map, QSize(440, 340), options);
    // Dotted white, from the one corner up to the other, that one excluded.
    const QRect ink = inkBox(image, QRect(95, 100, 60, 45), kTeal);
    EXPECT_TRUE(QRect(100, 105, 50, 35).contains(ink));
    EXPECT_GE(ink.width(), 48);
    EXPECT_GE(ink.height(), 33);
    for (int y = 105; y < 140; ++y)
        for (int x = 100; x < 150; ++x) {
            const QColor p(image.pixel(x, y));
            ASSERT_TRUE(p == kTeal || p == kWhite) << x << "," << y;
        }
    // The route from the router's centre to the switch's: a red arrow over the line.
    // Its shaft is 5 pixels wide with a black outline.
    EXPECT_EQ(QColor(image.pixel(120, 56)), kTeal);
    EXPECT_EQ(QColor(image.pixel(120, 57)), kBlack);
    EXPECT_EQ(QColor(image.pixel(120, 58)), kRed);
    EXPECT_EQ(QColor(image.pixel(120, 60)), kRed);
    EXPECT_EQ(QColor(image.pixel(120, 61)), kBlack);
}

} // namespace

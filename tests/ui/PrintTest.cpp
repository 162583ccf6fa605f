// Printing: the printed size, page counts and offsets, the pages a PDF
// printer receives, and the dialog where no printer is installed.
#include "MapInMemoryTest.h"
#include "PrintLayout.h"
#include "PrintUnit.h"
#include "TestUtil.h"
#include "Config.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// One page is 1000 x 1400 printer pixels in the table.
TEST(PrintLayoutTest, SizesPagesAndOffsets)
{
    struct Case {
        const char *what;
        QSize picture;
        bool fit;
        int scale;
        int horizontal, vertical;
        TPrintLayout expected;
    };
    const Case cases[] = {
        // 1.5 pages wide: two pages across; centred, the picture's middle
        // (250 + 750) falls on the boundary between them.
        {"1.5 pages wide, centred", {1500, 700}, false, 100, 1, 1, {1500, 700, 2, 1, 250, 350, 100}},
        {"1.5 pages wide, right and bottom", {1500, 700}, false, 100, 2, 2, {1500, 700, 2, 1, 500, 700, 100}},
        {"1.5 pages wide, left and top", {1500, 700}, false, 100, 0, 0, {1500, 700, 2, 1, 0, 0, 100}},
        {"fit: a wide map takes the page width", {3000, 1000}, true, 100, 0, 0, {1000, 333, 1, 1, 0, 0, 33}},
        {"fit: a tall map takes the page height", {500, 2000}, true, 100, 0, 0, {350, 1400, 1, 1, 0, 0, 70}},
        {"one page at 200 %", {1000, 1400}, false, 200, 0, 0, {2000, 2800, 2, 2, 0, 0, 200}},
        {"one page at 100 %", {1000, 1400}, false, 100, 1, 1, {1000, 1400, 1, 1, 0, 0, 100}},
        {"nothing to print", {0, 0}, true, 100, 1, 1, {0, 0, 0, 0, 0, 0, 100}},
        {"shrunk to nothing", {10, 10}, false, 1, 1, 1, {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TPrintLayout l = PrintLayout::Compute({1000, 1400}, c.picture, c.fit, c.scale, c.horizontal, c.vertical);
        EXPECT_EQ(l.W, c.expected.W);
        EXPECT_EQ(l.H, c.expected.H);
        EXPECT_EQ(l.NX, c.expected.NX);
        EXPECT_EQ(l.NY, c.expected.NY);
        EXPECT_EQ(l.X0, c.expected.X0);
        EXPECT_EQ(l.Y0, c.expected.Y0);
        EXPECT_EQ(l.Scale, c.expected.Scale);
    }
}

class PrintTest : public TMapInMemoryTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TMapInMemoryTest::SetUp());
        auto g = std::make_unique<TGroup>();
        g->ID = 1;
        GroupUnit::Groups().Add(std::move(g));
        // Two devices whose extent makes a picture 1240 pixels wide: half an
        // A4 page at 300 dpi.
        for (int i = 0; i < 2; ++i) {
            auto d = std::make_unique<TDevice>();
            d->ID = i + 1;
            d->GroupID = 1;
            d->LinkGroup();
            TDevice *added = map->Devices.Add(std::move(d));
            added->UpdateCaptionRect();
            added->Name = QString::fromLatin1(i == 0 ? "Router" : "ab");
            added->Update();
            added->SetPos(i == 0 ? 10 : 1215, 10);
        }
    }

    static void pdfPrinter(QPrinter &printer, const QString &file)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        printer.setOutputFileName(file);
    }
    static int pages(const QString &pdf)
    {
        const QByteArray bytes = testutil::readBytes(pdf);
        return int(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
    }
};

TEST_F(PrintTest, PdfPagesOfTheMap)
{
    TConfigValues v;
    v.PrintLandscape = false;
    v.PrintBorder = true;
    v.PrintHorizontal = 1;
    v.PrintVertical = 0;
    EXPECT_EQ(PrintUnit::MapPicture(*map, v).width(), 1240);

    struct Case {
        const char *what;
        bool fit;
        int scale;
        int pages;
    };
    // The A4 page at 300 dpi is 2479 pixels wide (210 mm, rounded down).
    for (const Case &c : {Case{"1.5 pages wide", false, 300, 2}, Case{"fit to page", true, 100, 1},
                          Case{"half a page wide at 100 %", false, 100, 1},
                          Case{"a pixel more than a page at 200 %", false, 200, 2}}) {
        SCOPED_TRACE(c.what);
        const QString file = dir.path() + QStringLiteral("/") + QString::fromLatin1(c.what) + QStringLiteral(".pdf");
        QPrinter printer(QPrinter::HighResolution);
        pdfPrinter(printer, file);
        v.PrintFitToPage = c.fit;
        v.PrintScale = c.scale;
        ASSERT_TRUE(PrintUnit::PrintMap(printer, *map, v));
        EXPECT_EQ(pages(file), c.pages);
        // Kept for a person to look at, when asked for.
        const QString shots = qEnvironmentVariable("QUORVEL_SHOTS");
        if (!shots.isEmpty())
            QFile::copy(file, shots + QLatin1Char('/') + QFileInfo(file).fileName());
    }
}

// "Selected area only" prints the map's selection rectangle (the last
// rubber band), clipped to the map; it is offered only while there is one
// and no object is selected.
TEST_F(PrintTest, TheSelectedAreaIsTheLastRubberBand)
{
    TConfigValues v;
    const QRect area(1200, -20, 300, 80);
    EXPECT_EQ(PrintUnit::MapPicture(*map, v, area).width(), 1240) << "only when chosen";
    v.PrintSelectedAreaOnly = true;
    const QImage part = PrintUnit::MapPicture(*map, v, area);
    const QImage whole = PrintUnit::MapPicture(*map, TConfigValues{});
    const QRect clipped(1200, 0, 40, std::min(60, whole.height()));
    ASSERT_EQ(part.size(), clipped.size());
    EXPECT_EQ(part, whole.copy(clipped));
    EXPECT_EQ(PrintUnit::MapPicture(*map, v, QRect()).width(), 1240) << "no area: the whole map";

    PrintUnit::PrinterInstalledHook.Install([] { return false; });
    const bool oldAreaOnly = Config::Values().PrintSelectedAreaOnly;
    Config::Values().PrintSelectedAreaOnly = true;
    QPrinter printer(QPrinter::HighResolution);
    {
        TPrintForm form(printer, *map, nullptr, area);
        EXPECT_TRUE(form.cbPrintSelectedAreaOnly->isEnabled());
        EXPECT_TRUE(form.cbPrintSelectedAreaOnly->isChecked());
        EXPECT_TRUE(form.Settings().PrintSelectedAreaOnly);
    }
    for (const bool selected : {false, true}) {
        map->Devices.Get(0)->SetSelected(selected);
        TPrintForm form(printer, *map, nullptr, selected ? area : QRect(1200, 20, 0, 80));
        EXPECT_FALSE(form.cbPrintSelectedAreaOnly->isEnabled()) << selected;
        EXPECT_FALSE(form.cbPrintSelectedAreaOnly->isChecked()) << selected;
    }
    map->Devices.Get(0)->SetSelected(false);
    PrintUnit::PrinterInstalledHook.Install(nullptr);
    Config::Values().PrintSelectedAreaOnly = oldAreaOnly;
}

// A picture of exactly one page printed at 200 % takes two pages across
// and two down.
// Paper shows the map as it is, not what is being edited on it: a selected
// device's frame (or a rubber band's catch) is not printed, and the
// selection is the same after the print.
TEST_F(PrintTest, SelectionMarksAreNotPrinted)
{
    TConfigValues v;
    const QImage plain = PrintUnit::MapPicture(*map, v);
    for (int i = 0; i < map->Devices.Count(); ++i)
        map->Devices.Get(i)->SetSelected(true);
    const QImage printed = PrintUnit::MapPicture(*map, v);
    EXPECT_EQ(printed, plain);
    for (int i = 0; i < map->Devices.Count(); ++i)
        EXPECT_TRUE(map->Devices.Get(i)->Selected) << i;
    // A chosen area as well.
    v.PrintSelectedAreaOnly = true;
    const QRect area(0, 0, 200, plain.height());
    EXPECT_EQ(PrintUnit::MapPicture(*map, v, area), plain.copy(area));
    for (int i = 0; i < map->Devices.Count(); ++i)
        map->Devices.Get(i)->SetSelected(false);
}

TEST_F(PrintTest, OnePagePictureAtTwiceTheSizeTakesFourPages)
{
    const QString file = dir.path() + QStringLiteral("/four.pdf");
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, file);
    const QSize page = PrintUnit::PageSize(printer);
    ASSERT_EQ(page, QSize(2479, 3508));
    QImage picture(page, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const TPrintLayout l = PrintLayout::Compute(page, picture.size(), false, 200, 1, 1);
    ASSERT_TRUE(PrintLayout::PrintTiled(printer, page, picture, l, true));
    EXPECT_EQ(pages(file), 4);
}

// Without a printer the note says so, the printer set-up cannot be chosen,
// and OK writes the pages into a PDF file the user names.
TEST_F(PrintTest, NoPrinterWritesAPdfFile)
{
    PrintUnit::PrinterInstalledHook.Install([] { return false; });
    const QString file = dir.path() + QStringLiteral("/map.pdf");
    host.Texts.push_back(file);
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TPrintForm *>(QApplication::activeModalWidget());
        if (!form) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TPrintForm *>(w))
                    form = f;
        }
        ASSERT_NE(form, nullptr);
        checked = true;
        EXPECT_TRUE(form->lbNoPrinter->isVisibleTo(form));
        EXPECT_FALSE(form->btPrinter->isEnabled());
        EXPECT_FALSE(form->cbPrintSelectedAreaOnly->isEnabled());
        form->cbFitToPage->setChecked(true);
        EXPECT_FALSE(form->edScale->isEnabled());
        EXPECT_TRUE(form->btOK->isEnabled());
        const QString shots = qEnvironmentVariable("QUORVEL_SHOTS");
        if (!shots.isEmpty())
            form->grab().save(shots + QStringLiteral("/print-no-printer.png"));
        form->btOK->click();
    });
    EXPECT_TRUE(PrintUnit::Print());
    EXPECT_TRUE(checked);
    EXPECT_EQ(pages(file), 1);
    PrintUnit::PrinterInstalledHook.Install(nullptr);
}

// The PDF file dialog opens in the user's documents folder, and then where
// the last PDF file was written: never in the process's working folder.
TEST_F(PrintTest, PdfDialogOpensInDocumentsThenInTheLastFolder)
{
    struct TFolderHost : TScriptedUiHost {
        QStringList Folders;
        bool PickSaveFile(const QString &caption, const QString &initialDir, const QString &filter,
                          QString &fileName) override
        {
            Folders << initialDir;
            return TScriptedUiHost::PickSaveFile(caption, initialDir, filter, fileName);
        }
    } folders;
    SetUiHost(&folders);
    const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QString home = dir.path() + QStringLiteral("/user");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Documents")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/out")));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    PrintUnit::PrinterInstalledHook.Install([] { return false; });
    folders.Texts = {dir.path() + QStringLiteral("/out/first.pdf"), dir.path() + QStringLiteral("/out/second.pdf")};
    for (int i = 0; i < 2; ++i) {
        QTimer::singleShot(0, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TPrintForm *>(w); f && f->isVisible())
                    f->btOK->click();
        });
        EXPECT_TRUE(PrintUnit::Print());
    }
    PrintUnit::PrinterInstalledHook.Install(nullptr);
    qputenv("HOME", savedHome);
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
    SetUiHost(&host);
    EXPECT_EQ(folders.Folders, (QStringList{home + QStringLiteral("/Documents"), dir.path() + QStringLiteral("/out")}));
    EXPECT_EQ(pages(dir.path() + QStringLiteral("/out/second.pdf")), 1);
}

// The pages as a person sees them: a picture 1.5 pages wide, centred,
// leaves a quarter page blank at the outer side of each page and runs on
// across the boundary between them.
TEST_F(PrintTest, CentredPictureRunsAcrossTheBoundary)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        SKIP_OR_FAIL_IN_CI("pdftoppm (poppler-utils) is not installed");
    const QString file = dir.path() + QStringLiteral("/centred.pdf");
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, file);
    TConfigValues v;
    v.PrintLandscape = false;
    v.PrintFitToPage = false;
    v.PrintScale = 300;
    v.PrintHorizontal = 1;
    v.PrintVertical = 0;
    v.PrintBorder = false;
    ASSERT_TRUE(PrintUnit::PrintMap(printer, *map, v));
    QProcess p;
    p.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), file,
                       dir.path() + QStringLiteral("/page")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QImage first(dir.path() + QStringLiteral("/page-1.png"));
    const QImage second(dir.path() + QStringLiteral("/page-2.png"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // The map's background colour in the top rows, from column from to to
    // (fractions of the page width).
    const auto painted = [](const QImage &page, double from, double to) {
        int count = 0;
        for (int x = int(from * page.width()); x < int(to * page.width()); ++x)
            for (int y = 0; y < 4; ++y)
                if (page.pixelColor(x, y) != QColor(Qt::white))
                    ++count;
        return count;
    };
    // 619 of 2479 pixels blank at the outer sides.
    EXPECT_EQ(painted(first, 0.0, 0.22), 0);
    EXPECT_GT(painted(first, 0.28, 1.0), 0);
    EXPECT_GT(painted(second, 0.0, 0.72), 0);
    EXPECT_EQ(painted(second, 0.78, 1.0), 0);
    // Nothing below the picture's strip.
    EXPECT_EQ(painted(first.copy(0, first.height() / 2, first.width(), 4), 0.0, 1.0), 0);
}

} // namespace

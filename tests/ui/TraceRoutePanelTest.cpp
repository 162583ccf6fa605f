// The trace-route panel of the main window on a routed path made of network
// namespaces (this one -> router -> far host): the hops come in, the route
// is drawn on the map between the devices of the hops, and hiding the panel
// stops the trace and takes the route off the map.
#include "Config.h"
#include "MainActions.h"
#include "MainFormUnit.h"
#include "MainWindowTestUtil.h"
#include "MapEditing.h"
#include "MapView.h"
#include "MapsUnit.h"
#include "ScriptedDispatcher.h"
#include "ScriptedUiHost.h"
#include "TraceRoutePanel.h"
#include "UiTestUtil.h"
#include "WindowTestUtil.h"
#include "../platform/IcmpTestNet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// The router's near side and the far host, 260 pixels apart on one row.
const QByteArray kRouted = "[Device0]\r\n Name=Router\r\n Group=1\r\n ID=1\r\n Address=192.0.2.2\r\n Left=40\r\n Top=40\r\n"
                           "[Device1]\r\n Name=Far\r\n Group=1\r\n ID=2\r\n Address=198.51.100.2\r\n Left=300\r\n "
                           "Top=40\r\n";

class TraceRoutePanelTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        if (icmptest::SocketOpenedElsewhere()) {
            rerun_ = true;
            EXPECT_EQ(icmptest::RerunThisTestAlone(), 0);
            GTEST_SKIP() << "ran alone in a child process: this process's ICMP socket is in another namespace";
        }
        QString why;
        if (!icmptest::FreshNamespace(true, &why) || !net_.Start(&why))
            SKIP_OR_FAIL_IN_CI(qPrintable(why));
        TCoreTest::SetUp();
        box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n MapFile=Maps\\Routed.map\r\n EditMode=0\r\n");
        box_.write(QStringLiteral("Maps/Routed.map"), kRouted);
        SetUiHost(&host_);
    }
    void TearDown() override
    {
        if (rerun_)
            return;
        CloseWindow();
        SetUiHost(nullptr);
        TCoreTest::TearDown();
    }
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        // Hop names would be asked of a name server.
        Config::Values().ResolveTraceRouteHostNames = false;
        form_->resize(800, 600);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }
    // Pixels of the shaft between the two devices' centres (50,50) and
    // (310,50) that are drawn red.
    int RedOnTheRoute()
    {
        const QImage view = form_->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int red = 0;
        for (int x = 80; x < 280; ++x)
            red += view.pixelColor(x, 50) == QColor(Qt::red);
        return red;
    }
    TTraceRoutePanel *Panel() const { return form_->Editing->TraceRoute(); }

    icmptest::Chain net_;
    bool rerun_ = false;
};

TEST_F(TraceRoutePanelTest, TheRouteIsDrawnBetweenTheHopsDevicesAndHidingThePanelStopsIt)
{
    Start();
    EXPECT_TRUE(Panel()->isHidden());
    EXPECT_EQ(RedOnTheRoute(), 0);
    TDevice *far = MapsUnit::CurrentMap()->Devices.FindByID(2);
    ASSERT_TRUE(far);
    far->SetSelected(true);
    form_->Actions->Dispatch(QStringLiteral("actTraceRoute"));
    EXPECT_TRUE(Panel()->isVisible());
    const auto hasHop = [this](const char *ip) {
        for (const TTraceRouteData &d : Panel()->Data())
            if (d.IP == QLatin1String(ip) && !d.Header)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return hasHop("198.51.100.2"); }, 30000));
    ASSERT_TRUE(hasHop("192.0.2.2"));
    // Each row in its hop's colour; the hops know their devices.
    for (int i = 0; i < Panel()->Data().size(); ++i) {
        const TTraceRouteData &d = Panel()->Data()[i];
        EXPECT_EQ(Panel()->edTraceRoute->item(i)->text(), d.Text);
        EXPECT_EQ(Panel()->edTraceRoute->item(i)->foreground().color(), d.Color);
        if (d.IP == QLatin1String("192.0.2.2") && !d.Header) {
            EXPECT_EQ(d.Device.DeviceID, 1);
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(RedOnTheRoute(), 200) << "the arrow's shaft runs from the router to the far host";

    // The row of the router's hop: its menu copies the address and points
    // the router out on the map; a row without an address offers neither.
    int routerRow = -1;
    for (int i = 0; i < Panel()->Data().size(); ++i)
        if (Panel()->Data()[i].IP == QLatin1String("192.0.2.2") && !Panel()->Data()[i].Header)
            routerRow = i;
    ASSERT_GE(routerRow, 0);
    Panel()->edTraceRoute->setCurrentRow(routerRow);
    emit Panel()->menuTraceRoute->aboutToShow();
    QAction *copyIP = Panel()->menuTraceRoute->findChild<QAction *>(QStringLiteral("menuCopyIP"));
    QAction *select = Panel()->menuTraceRoute->findChild<QAction *>(QStringLiteral("menuSelectOnMap"));
    ASSERT_TRUE(copyIP && select);
    EXPECT_TRUE(copyIP->isEnabled());
    EXPECT_FALSE(Panel()->menuTraceRoute->findChild<QAction *>(QStringLiteral("menuCopyHostName"))->isEnabled())
        << "names were not resolved";
    copyIP->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("192.0.2.2"));
    far->SetSelected(true);
    select->trigger();
    ASSERT_TRUE(PumpUntil([this] { return !form_->PaintBox1->Pointing(); }));
    EXPECT_TRUE(MapsUnit::CurrentMap()->Devices.FindByID(1)->Selected);
    EXPECT_FALSE(far->Selected);

    // With repeating on, a finished trace is traced again each period; off,
    // nothing repeats.
    Config::Values().TraceRouteUpdatePeriod = 1;
    Panel()->UpdateTraceRouteTimer();
    EXPECT_FALSE(Panel()->RepeatTimerActive());
    Config::Values().UpdateTraceRoute = true;
    Panel()->UpdateTraceRouteTimer();
    EXPECT_TRUE(Panel()->RepeatTimerActive());
    ASSERT_TRUE(PumpUntil([this] { return !Panel()->Running(); }, 30000));
    const int traces = Panel()->TracesStarted();
    ASSERT_TRUE(PumpUntil([&] { return Panel()->TracesStarted() == traces + 1; }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return hasHop("198.51.100.2"); }, 30000));

    QTest::mouseClick(Panel()->btClose, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Panel()->RepeatTimerActive());
    EXPECT_TRUE(Panel()->isHidden());
    EXPECT_FALSE(Panel()->Running());
    EXPECT_TRUE(Panel()->Data().isEmpty());
    EXPECT_EQ(RedOnTheRoute(), 0);
}

// A trace into a black hole (a time-out per hop) is stopped by hiding the
// panel: no line arrives afterwards.
TEST_F(TraceRoutePanelTest, HidingThePanelStopsARunningTrace)
{
    box_.write(QStringLiteral("Maps/Routed.map"),
               kRouted + "[Device2]\r\n Name=Hole\r\n Group=1\r\n ID=3\r\n Address=203.0.113.99\r\n Left=40\r\n "
                         "Top=200\r\n");
    Start();
    TDevice *hole = MapsUnit::CurrentMap()->Devices.FindByID(3);
    ASSERT_TRUE(hole);
    hole->SetSelected(true);
    form_->Actions->Dispatch(QStringLiteral("actTraceRoute"));
    ASSERT_TRUE(PumpUntil([this] { return !Panel()->Data().isEmpty(); }));
    EXPECT_TRUE(Panel()->Running());
    Panel()->HideTraceRoute();
    EXPECT_FALSE(Panel()->Running());
    // Longer than one hop's time-out (4 s): nothing more comes in.
    QTest::qWait(4500);
    EXPECT_TRUE(Panel()->Data().isEmpty());
    EXPECT_EQ(Panel()->edTraceRoute->count(), 0);
}

// The panel lies under the map with a splitter between them: dragged
// higher, it keeps that height when hidden and shown again.
TEST_F(TraceRoutePanelTest, TheSplitterAboveThePanelKeepsItsPosition)
{
    Start();
    QSplitter *splitter = Panel()->Splitter;
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->widget(0), form_->ScrollBox1);
    EXPECT_EQ(splitter->widget(1), Panel());
    TDevice *far = MapsUnit::CurrentMap()->Devices.FindByID(2);
    far->SetSelected(true);
    form_->Actions->Dispatch(QStringLiteral("actTraceRoute"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(Panel()->isVisible());
    EXPECT_FALSE(form_->timerAnimate.isActive()) << "the pictures hold still under the route";
    EXPECT_FALSE(splitter->handle(1)->isHidden());
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    splitter->setSizes({total - 250, 250});
    QCoreApplication::processEvents();
    ASSERT_EQ(Panel()->height(), 250);
    Panel()->HideTraceRoute();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form_->timerAnimate.isActive());
    EXPECT_TRUE(splitter->handle(1)->isHidden());
    EXPECT_GT(form_->ScrollBox1->height(), total - 250) << "the map takes the room";
    form_->Actions->Dispatch(QStringLiteral("actTraceRoute"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel()->height(), 250);
    testutil::Shoot(*form_, "trace-route-splitter", false);
    Panel()->HideTraceRoute();
}

} // namespace

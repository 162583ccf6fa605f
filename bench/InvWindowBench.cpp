// Opens the inventory window on a store of N computers (default 5000) with S
// programs each (default 250), a tenth of them in ten departments, then
// switches the window to 100 computers spread over the store, each shown for
// the first time (its file is read then), and prints the time of the opening
// and the median and slowest switch. Times include painting the window
// (offscreen unless a display is given). Goals: opening under 1 s, each
// switch under 50 ms.
//
//   bench/bench_invwindow [N] [S]      (N at most 100000, S at most 5000)
#include "GeneratedStore.h"
#include "InventoryWindow.h"
#include "LanguageUnit.h"
#include "SysUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool generate(int computers, int software)
{
    for (int i = 0; i < computers; ++i) {
        TInventoryData record;
        record.AssignInventory(generated::inventory(i, software));
        generated::fillRecord(record, i);
        if (!record.Save())
            return false;
    }
    TDepartments &departments = InventoryConfigUnit::Departments();
    departments.Clear();
    for (int d = 0; d < 10; ++d) {
        auto department = std::make_unique<TDepartment>();
        department->Name = QStringLiteral("Department %1").arg(d);
        for (int i = d; i < computers; i += 100)
            department->Hosts << QStringLiteral("WS-%1").arg(i);
        departments.Add(std::move(department));
    }
    return true;
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int computers = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int software = argc > 2 ? std::atoi(argv[2]) : 250;
    if (computers < 100 || computers > 100000 || software < 0 || software > 5000) {
        std::fprintf(stderr, "usage: bench_invwindow [computers 100..100000] [programs 0..5000]\n");
        return 2;
    }
    QTemporaryDir box;
    if (!box.isValid())
        return 1;
    SetProgramFolder(box.path());
    LanguageUnit::Init();
    DeviceClassUnit::RegisterDeviceClasses(false);
    InventoryConfigUnit::Init(QStringLiteral("bench"));
    if (!generate(computers, software)) {
        std::fprintf(stderr, "the store could not be written\n");
        return 1;
    }
    // This computer is the first of the store; the live collection is not
    // part of what is measured.
    InventoryWindowModel::LocalCollector.Install([] { return QStringLiteral("WS-0"); });

    QElapsedTimer open;
    open.start();
    TInventoryWindow window;
    window.ApplyOptions();
    window.Refresh();
    window.show();
    QApplication::processEvents();
    const double openMs = ms(open);

    std::vector<double> switches;
    const int step = computers / 100;
    for (int k = 0; k < 100; ++k) {
        const QString host = QStringLiteral("WS-%1").arg(k * step + 1);
        QElapsedTimer t;
        t.start();
        if (!window.SelectHost(host) || !window.Current()) {
            std::fprintf(stderr, "%s not shown\n", qPrintable(host));
            return 1;
        }
        window.repaint();
        QApplication::processEvents();
        switches.push_back(ms(t));
    }
    std::sort(switches.begin(), switches.end());
    std::printf("computers %d, programs each %d\n", computers, software);
    std::printf("open: %.1f ms (goal under 1000 ms)\n", openMs);
    std::printf("switch, 100 computers: median %.1f ms, slowest %.1f ms (goal under 50 ms each)\n",
                switches[switches.size() / 2], switches.back());
    return 0;
}

/*
 * Gives the live collection sources, mostly forwarding to SystemIdentity, MachineResources and the
 * live processor interface. One instance is built on first use and shared by every caller. The
 * screen is read only when a GUI application runs on a real display. Printers come from whatever
 * function the printer join holds at call time, so a lister installed later still takes effect.
 */
#include "CollectSourcesUnit.h"

#include "MachineResources.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

class TLiveSources final : public ICollectSources {
public:
    bool HostName(QString &name, int &error) override { return SystemIdentity::HostName(name, error); }
    bool CurrentUser(QString &name, QString &comment, int &error) override
    {
        return SystemIdentity::CurrentUser(name, comment, error);
    }
    bool NetInterfaces(std::vector<SystemIdentity::TNetInterface> &interfaces, int &error) override
    {
        return SystemIdentity::ListNetInterfaces(interfaces, error);
    }
    quint64 TotalMemoryBytes() override { return SystemIdentity::TotalMemoryBytes(); }
    Cpuid::ICpuid &Processor() override { return Cpuid::LiveCpuid(); }
    int OnlineProcessorCount() override { return MachineResources::OnlineProcessorCount(); }
    bool VolumeSpace(const QString &mountPoint, quint64 &size, quint64 &free) override
    {
        return MachineResources::VolumeSpace(mountPoint, size, free);
    }

    bool PrimaryScreen(TScreenMode &mode) override
    {
        // Asking for a screen without a GUI application object crashes, and
        // the offscreen and minimal platforms report a made-up screen.
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app)
            return false;
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return false;
        // Qt gives the size in device-independent pixels; multiplying by the ratio gives physical
        // pixels. For example, 1280x720 at ratio 1.5 reads as 1920x1080.
        const qreal ratio = screen->devicePixelRatio();
        mode.Width = qRound(screen->size().width() * ratio);
        mode.Height = qRound(screen->size().height() * ratio);
        // X11 keeps 24-bit pixels in 32 bits, as other systems report them.
        mode.BitsPerPixel = screen->depth() == 24 ? 32 : screen->depth();
        // The refresh rate is a qreal and is rounded, so 59.94 Hz is reported as 60.
        mode.Frequency = qRound(screen->refreshRate());
        return true;
    }

    // Both lists are cleared first, so with no lister installed the caller gets two empty lists
    // rather than stale entries.
    void Printers(QStringList &local, QStringList &network) override
    {
        local.clear();
        network.clear();
        if (const auto lister = CollectSourcesUnit::PrinterListerJoin.Function())
            lister(local, network);
    }
};

} // namespace

namespace CollectSourcesUnit {

ICollectSources &LiveSources()
{
    static TLiveSources sources;
    return sources;
}

TJoin<void(QStringList &local, QStringList &network)> PrinterListerJoin{"CollectSourcesUnit::PrinterListerJoin",
                                                                      TJoinBy::Core};

// Only a join that holds a plain function pointer of exactly this type yields it. A lambda or any
// other callable stored there gives nullptr, as does an empty join.
TPrinterLister PrinterLister()
{
    const auto lister = PrinterListerJoin.Function();
    const TPrinterLister *plain = lister.target<TPrinterLister>();
    return plain ? *plain : nullptr;
}

} // namespace CollectSourcesUnit

#pragma once
// What a collection reads that lies in no folder: the system's answers about
// names, the account, interfaces and memory, the processor, mounted file
// systems, the screen and the printers. The live sources ask the system;
// tests give their own.
#include "Join.h"
#include "Cpuid.h"
#include "SystemIdentity.h"

#include <QString>
#include <QStringList>

#include <vector>

// One display mode: pixels, colour depth in bits, refresh rate in Hz.
struct TScreenMode {
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 BitsPerPixel = 0;
    qint32 Frequency = 0;
};

class ICollectSources {
public:
    virtual ~ICollectSources() = default;
    // False with errno in error.
    virtual bool HostName(QString &name, int &error) = 0;
    virtual bool CurrentUser(QString &name, QString &comment, int &error) = 0;
    virtual bool NetInterfaces(std::vector<SystemIdentity::TNetInterface> &interfaces, int &error) = 0;
    // 0 when unknown.
    virtual quint64 TotalMemoryBytes() = 0;
    // The processor's identification instruction and counter.
    virtual Cpuid::ICpuid &Processor() = 0;
    // At least 1.
    virtual int OnlineProcessorCount() = 0;
    // Bytes in the file system mounted at the path and bytes free for
    // users; false when the system cannot tell. Asked of local file systems
    // only (a network one whose server is gone would keep it waiting).
    virtual bool VolumeSpace(const QString &mountPoint, quint64 &size, quint64 &free) = 0;
    // The mode of the primary screen of a desktop this program shows windows
    // on; false when it shows none.
    virtual bool PrimaryScreen(TScreenMode &mode) = 0;
    // The printers known to this computer, each as "\"queue\" : make and
    // model", those attached here and those of other computers.
    virtual void Printers(QStringList &local, QStringList &network) = 0;
};

namespace CollectSourcesUnit {

// The system's answers. The screen is asked of the application's primary
// screen when the application shows windows on a real display; printers
// come from the lister the program installs (none until then).
ICollectSources &LiveSources();

// The printer lister (CupsPrintersUnit::ListPrinters), installed by the
// core's wiring and by the collection agent's main; a test may put its own.
extern TJoin<void(QStringList &local, QStringList &network)> PrinterListerJoin;
// The plain function installed, nullptr for none or another kind.
using TPrinterLister = void (*)(QStringList &local, QStringList &network);
TPrinterLister PrinterLister();

} // namespace CollectSourcesUnit

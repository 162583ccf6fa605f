#include "Main.h"

#include "CommandLine.h"
#include "CrashForm.h"
#include "CrashUnit.h"
#include "FormTextsUnit.h"
#include "KitBuilder.h"
#include "DebugUnit.h"
#include "ErrorsUnit.h"
#include "LanguageUnit.h"
#include "MainFormUnit.h"
#include "MainWindowHooks.h"
#include "PictureExport.h"
#include "QtUiHost.h"
#include "Service.h"
#include "StartupHeap.h"
#include "SysUnit.h"
#include "Wiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// Reports and copies opened for the user live in the program's private
// temporary folder; nothing of it outlives the run.
struct TempFolderCleanup {
    ~TempFolderCleanup() { RemovePrivateTempFolder(); }
};

bool HaveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int RunMainWindow(int argc, char **argv, bool headless)
{
    TStartupHeap startupHeap;
    // Exports draw text, so even without a window this is a GUI application,
    // on the offscreen platform unless the user chose one.
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TGuardedApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    ErrorsUnit::SetEchoToStderr(headless);
    std::unique_ptr<TQtUiHost> qtHost;
    if (!headless) {
        qtHost = std::make_unique<TQtUiHost>();
        SetUiHost(qtHost.get());
    }

    std::unique_ptr<TQuorvelMainForm> form;
    std::unique_ptr<TNullMainView> nullView;
    IMainView *view = nullptr;
    if (headless) {
        nullView = std::make_unique<TNullMainView>();
        view = nullView.get();
    } else {
        form = std::make_unique<TQuorvelMainForm>();
        view = form.get();
    }
    TQuorvelMainCore core(view, headless);
    Wiring::Wire(core, form.get());
    QObject::connect(&core, &TQuorvelMainCore::Finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    TQVService service;
    const bool signalsHandled = service.Install();
    QObject::connect(&service, &TQVService::ServiceStop, &core, &TQuorvelMainCore::ServiceStop);
    QObject::connect(&service, &TQVService::ServicePause, &core, &TQuorvelMainCore::ServicePause);
    QObject::connect(&service, &TQVService::ServiceContinue, &core,
                     &TQuorvelMainCore::ServiceContinue);

    int code = 0;
    // The start-up heap lasts until the first cycle is over, a minute at most.
    TSubscription<> firstCycle{"MapHooks::CycleFinished/Main::StartupHeapEnd", TJoinBy::Unit, MapHooks::CycleFinished};
    firstCycle.Subscribe([&startupHeap] { startupHeap.End(); });
    QTimer::singleShot(60000, &app, [&startupHeap] { startupHeap.End(); });
    if (core.FormCreate()) {
        // Reported where every other error goes, once the list is up.
        if (!signalsHandled)
            AddError(QStringLiteral("Stop and pause signals are not handled"));
        code = app.exec();
    } else {
        code = core.EndCode();
    }
    firstCycle.Unsubscribe();
    // A picture being written is finished, not cut off.
    PictureExport::WaitForExports(30000);
    Wiring::Unwire(core, form.get());
    form.reset();
    LanguageUnit::Destroy();
    SetUiHost(nullptr);
    return code;
}

} // namespace

int QuorvelMain(int argc, char **argv)
{
    // Connecting to the display and building the window take a while: a
    // stop asked for meanwhile waits until the program can honour it.
    TQVService::CatchEarly();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const TCommandLine cmd = ParseCommandLine(args);
    if (!cmd.Error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(cmd.Error));
        return 1;
    }
    QString folderError;
    if (!InitProgramFolder(args, cmd.Home, &folderError)) {
        std::fprintf(stderr, "%s\n", qPrintable(folderError));
        return 1;
    }
    EntryUnit::SetCommandLine(cmd);
    DebugUnit::Init();
    CurlGlobal curl;
    TempFolderCleanup temporaries;

    // "/createsetup" alone builds the update kit and ends: no window, no
    // display, no other copy asked.
    if (cmd.CreateSetup && args.size() == 1) {
        TQVService::ReleaseEarly();
        QCoreApplication app(argc, argv);
        LanguageUnit::Init();
        const int code = KitBuilder::CreateSetupUnattended();
        LanguageUnit::Destroy();
        return code;
    }
    if (cmd.Install || cmd.Uninstall) {
        // No window and no display: only the unit file and the service manager.
        TQVService::ReleaseEarly();
        QCoreApplication app(argc, argv);
        return cmd.Install ? Service::Install(cmd) : Service::Uninstall(cmd);
    }
    // "/updatelng" opens no window: without a display it runs offscreen and
    // reports on stderr.
    const bool headless =
        cmd.Headless || EntryUnit::IsRunAsService() || (cmd.UpdateLng && !HaveDisplay());
    if (!headless && !HaveDisplay()) {
        std::fprintf(stderr, "No display: start with --headless to run without a window\n");
        return 2;
    }
    if (EntryUnit::CheckOnlyOneCopy())
        return 0;
    return RunMainWindow(argc, argv, headless);
}

#pragma once
// What the dispatcher and plug-in tests share: a sink that records every
// result, a wait that runs the main thread's events, and program folders
// holding plug-in libraries.
#include "PingUnit.h"
#include "PluginsUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

namespace probetest {

struct TResult {
    bool Error = false;
    QString Text;
    bool Alive = false;
    std::unique_ptr<TPingInfo> Info;
};

// Records results in the order they arrive; installed for its lifetime.
class TRecordingSink : public IProbeSink {
public:
    TRecordingSink() { PingUnit::ResultSink.Install(this); }
    ~TRecordingSink() override { PingUnit::ResultSink.Install(nullptr); }

    void DecPingCount(bool error, std::unique_ptr<TPingInfo> info, const QString &statusText, bool alive) override
    {
        Results.push_back({error, statusText, alive, std::move(info)});
    }
    void ShowStatus(const QString &text) override { Statuses << text; }

    // The result whose request carries this device ID; nullptr when none.
    const TResult *ForDevice(int deviceID) const
    {
        for (const TResult &r : Results) {
            for (const TFeedBack &f : r.Info->FeedBacks) {
                if (f.DeviceID == deviceID)
                    return &r;
            }
        }
        return nullptr;
    }

    std::vector<TResult> Results;
    QStringList Statuses;
};

using testutil::WaitFor;

// Runs events for a while, for results that must not come.
inline void Settle(int ms)
{
    WaitFor([] { return false; }, ms);
}

// A fixture plug-in library built beside the tests ("service", "hang" ...).
inline QString FixturePlugin(const QString &kind)
{
    return QStringLiteral(QUORVEL_FIXTURE_PLUGINS "/") + kind + QStringLiteral(".so");
}

// The program's own plug-in of that name, as the build put it.
inline QString ProgramPlugin(const QString &name)
{
    return QStringLiteral(QUORVEL_BIN_DIR "/Plugins/") + name + QLatin1Char('/') + name + QStringLiteral(".so");
}

// A temporary program folder, made the program folder for its lifetime.
class TProgramFolder {
public:
    TProgramFolder()
    {
        old_ = ProgramFolder();
        SetProgramFolder(dir_.path());
    }
    ~TProgramFolder() { SetProgramFolder(old_); }

    QString Path(const QString &relative) const { return dir_.filePath(relative); }

    // Copies a library to Plugins/<relative>.
    bool AddPlugin(const QString &library, const QString &relative) const
    {
        const QString target = Path(QStringLiteral("Plugins/") + relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        return QFile::copy(library, target);
    }

private:
    QTemporaryDir dir_;
    QString old_;
};

// One plug-in loaded straight from its library.
inline std::unique_ptr<TPlugin> Load(const QString &library)
{
    auto plugin = std::make_unique<TPlugin>();
    QString why;
    if (!plugin->LoadFromFile(library, &why))
        return nullptr;
    return plugin;
}

// A request with one feedback record naming the device.
inline std::unique_ptr<TPingInfo> Request(const QString &address, int deviceID, TPlugin *plugin = nullptr)
{
    auto info = std::make_unique<TPingInfo>();
    info->Address = address;
    info->Plugin = plugin;
    TFeedBack f;
    f.MapNumber = 1;
    f.DeviceID = deviceID;
    info->FeedBacks.Add(f);
    return info;
}

} // namespace probetest

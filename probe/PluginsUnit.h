#pragma once
// Probe plug-ins: shared libraries under the program folder's "Plugins/" that
// test a device in their own way (a service on a port, a path) instead of the
// built-in echo. Every library there is loaded once at start-up and stays
// loaded for the run; device types find theirs by file name. The contract a
// library implements is plugins/probe_plugin.h.
#include "GroupUnit.h"
#include "OwnedList.h"

#include <QString>
#include <cstdint>

class QThreadPool;

class TPlugin : public IPluginInfo {
public:
    using TGetTextFn = void (*)(char *buffer);
    using TGetBoolFn = int32_t (*)();
    using TGetPortFn = uint16_t (*)();
    using TPingAddressFn = int32_t (*)(const char *address, char *status, char *error, int32_t timeOut);
    using TPingServiceFn = int32_t (*)(const char *address, char *status, char *error, uint32_t port,
                                       const char *userName, const char *password, const char *params,
                                       int32_t timeOut);

    TPlugin() = default;
    ~TPlugin() override;
    TPlugin(const TPlugin &) = delete;
    TPlugin &operator=(const TPlugin &) = delete;

    void *Handle = nullptr;
    TGetTextFn GetTitle = nullptr;
    TGetTextFn GetDescription = nullptr;
    TGetBoolFn GetPortRequired = nullptr;
    TGetPortFn GetDefaultPort = nullptr;
    TGetBoolFn GetUserNameRequired = nullptr;
    TGetBoolFn GetPasswordRequired = nullptr;
    TGetBoolFn GetParamsRequired = nullptr;
    TGetBoolFn GetSolveIP = nullptr;
    TPingAddressFn PingAddress = nullptr;
    TPingServiceFn PingService = nullptr;

    QString Title;
    QString Description;
    // The path under "Plugins/" with "\" between parts: "Connect\Connect.so".
    QString FileName;
    bool PortRequired = false;
    uint16_t DefaultPort = 0;
    bool UserNameRequired = false;
    bool PasswordRequired = false;
    bool ParamsRequired = false;
    // The plug-in wants the resolved dotted address, not the address as typed.
    bool SolveIP = false;
    // Place in the plug-in list: the order of requests between plug-ins.
    int Order = -1;

    // Loads the library and reads its title and flags. False when it cannot
    // be loaded or is no plug-in (no "GetTitle", or neither probe export),
    // with the reason in *why.
    bool LoadFromFile(const QString &path, QString *why = nullptr);
    // Unloads the library and forgets every entry point.
    void Clear();
    // One probe; may run on several threads at once. True when the device is
    // alive. The plug-in's own exceptions pass through to the caller.
    bool Request(const QString &address, QString &statusText, QString &errorText, int port,
                 const QString &userName, const QString &password, const QString &params, int timeOut) const;

    QString PluginFileName() const override { return FileName; }
    QString PluginName() const override { return Title; }
    QString PluginDescription() const override { return Description; }

private:
    // FileName made comparable: under the plug-in folder, lower case.
    QString key_;
    friend class TPlugins;
};

// The loaded plug-ins in the order the folder scan found them.
class TPlugins : public TOwnedList<TPlugin> {
public:
    TPlugin *Add(std::unique_ptr<TPlugin> plugin);
    // The plug-in of a stored file name, letter case ignored, "\" and "/"
    // alike, a name ending ".dll" taken as ".so"; nullptr for an empty name
    // or none.
    TPlugin *FindPlugin(const QString &fileName) const;
};

namespace PluginsUnit {

// Plug-in calls run on their own pool of this many threads.
constexpr int MaxPluginThreads = 64;

// Loads every plug-in under the program folder's "Plugins/". A library that
// is not loaded is reported once on the error list. Main thread.
void Init();
// Unloads the plug-ins once no call is running (waiting 5 s at most; after
// that the libraries stay mapped until the program ends).
void Destroy();
TPlugins &Plugins();
QThreadPool &Pool();

// Loads the plug-ins of a folder into the list: its ".so" files (any letter
// case) in name order, then its subfolders the same way; links to folders
// are not followed. Each library that is not loaded goes to failed as
// "path: reason".
void ScanFolder(TPlugins &list, const QString &folder, QStringList &failed);

// The plug-in object behind a device type's plug-in.
TPlugin *FromInfo(IPluginInfo *info);

} // namespace PluginsUnit

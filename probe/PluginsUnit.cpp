#include "PluginsUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"
#include "DebugUnit.h"
#include "ErrorsUnit.h"
#include "MainThread.h"
#include "SysUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <dlfcn.h>

namespace {

// The contract's buffers are 256 bytes. Ours are larger, so a plug-in that
// writes past the end of its text harms nothing; what is read back is cut
// at byte 255 all the same.
constexpr int TextBuffer = 256;
constexpr int BufferSlack = 4096;

struct TTextBuffer {
    char Bytes[BufferSlack] = {};
    QString Text()
    {
        Bytes[TextBuffer - 1] = 0;
        return QString::fromUtf8(Bytes);
    }
};

QString CallText(TPlugin::TGetTextFn fn)
{
    if (!fn)
        return QString();
    TTextBuffer buffer;
    fn(buffer.Bytes);
    return buffer.Text();
}

bool CallBool(TPlugin::TGetBoolFn fn)
{
    return fn && fn() != 0;
}

template <class Fn>
Fn Symbol(void *handle, const char *name)
{
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// Where a stored name points: its path under the plug-in folder in lower
// case, ".dll" read as ".so" (settings written on other systems name the
// libraries so).
QString Key(const QString &fileName)
{
    QString name = fileName.trimmed();
    if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        name = name.left(name.size() - 4) + QStringLiteral(".so");
    return ExpandPathIn(QStringLiteral("Plugins"), name).toLower();
}

// "Plugins/Sub/x.so" under the program folder gives "Sub\x.so".
QString StoredName(const QString &path)
{
    QString name = MakeRelativeToProgramDir(QDir::cleanPath(path));
    const QString prefix = QStringLiteral("Plugins/");
    if (name.startsWith(prefix, Qt::CaseInsensitive))
        name = name.mid(prefix.size());
    return name.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

bool NameLess(const QFileInfo &a, const QFileInfo &b)
{
    const int c = QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.fileName() < b.fileName();
}

TMainThreadOnly<TPlugins> g_plugins;

} // namespace

TPlugin::~TPlugin()
{
    Clear();
}

bool TPlugin::LoadFromFile(const QString &path, QString *why)
{
    Clear();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    Handle = dlopen(QFile::encodeName(absolute).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        if (why)
            *why = QString::fromLocal8Bit(dlerror());
        return false;
    }
    GetTitle = Symbol<TGetTextFn>(Handle, "GetTitle");
    PingAddress = Symbol<TPingAddressFn>(Handle, "PingAddress");
    PingService = Symbol<TPingServiceFn>(Handle, "PingService");
    if (!GetTitle || (!PingAddress && !PingService)) {
        if (why)
            *why = !GetTitle ? QStringLiteral("no GetTitle") : QStringLiteral("neither PingAddress nor PingService");
        Clear();
        return false;
    }
    GetDescription = Symbol<TGetTextFn>(Handle, "GetDescription");
    GetPortRequired = Symbol<TGetBoolFn>(Handle, "GetPortRequired");
    GetDefaultPort = Symbol<TGetPortFn>(Handle, "GetDefaultPort");
    GetUserNameRequired = Symbol<TGetBoolFn>(Handle, "GetUserNameRequired");
    GetPasswordRequired = Symbol<TGetBoolFn>(Handle, "GetPasswordRequired");
    GetParamsRequired = Symbol<TGetBoolFn>(Handle, "GetParamsRequired");
    GetSolveIP = Symbol<TGetBoolFn>(Handle, "GetSolveIP");
    FileName = StoredName(absolute);
    key_ = Key(FileName);

    Title = CallText(GetTitle);
    Description = CallText(GetDescription);
    PortRequired = CallBool(GetPortRequired);
    DefaultPort = GetDefaultPort ? GetDefaultPort() : 0;
    UserNameRequired = CallBool(GetUserNameRequired);
    PasswordRequired = CallBool(GetPasswordRequired);
    ParamsRequired = CallBool(GetParamsRequired);
    SolveIP = CallBool(GetSolveIP);
    return true;
}

void TPlugin::Clear()
{
    if (Handle)
        dlclose(Handle);
    Handle = nullptr;
    GetTitle = GetDescription = nullptr;
    GetPortRequired = GetUserNameRequired = GetPasswordRequired = GetParamsRequired = GetSolveIP = nullptr;
    GetDefaultPort = nullptr;
    PingAddress = nullptr;
    PingService = nullptr;
}

bool TPlugin::Request(const QString &address, QString &statusText, QString &errorText, int port,
                      const QString &userName, const QString &password, const QString &params, int timeOut) const
{
    TTextBuffer status, error;
    const QByteArray a = address.toUtf8();
    int32_t alive = 0;
    if (PingAddress) {
        alive = PingAddress(a.constData(), status.Bytes, error.Bytes, timeOut);
    } else if (PingService) {
        const QByteArray u = userName.toUtf8(), p = password.toUtf8(), x = params.toUtf8();
        alive = PingService(a.constData(), status.Bytes, error.Bytes, uint32_t(port) & 0xFFFF, u.constData(),
                            p.constData(), x.constData(), timeOut);
    }
    statusText = status.Text();
    errorText = error.Text();
    return alive != 0;
}

TPlugin *TPlugins::Add(std::unique_ptr<TPlugin> plugin)
{
    if (plugin)
        plugin->Order = Count();
    return TOwnedList<TPlugin>::Add(std::move(plugin));
}

TPlugin *TPlugins::FindPlugin(const QString &fileName) const
{
    if (fileName.trimmed().isEmpty())
        return nullptr;
    const QString key = Key(fileName);
    for (TPlugin *p : *this) {
        if (p->key_ == key)
            return p;
    }
    return nullptr;
}

namespace PluginsUnit {

void ScanFolder(TPlugins &list, const QString &folder, QStringList &failed)
{
    const QDir dir(folder);
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(files.begin(), files.end(), NameLess);
    for (const QFileInfo &f : files) {
        if (!f.fileName().endsWith(QLatin1String(".so"), Qt::CaseInsensitive))
            continue;
        auto plugin = std::make_unique<TPlugin>();
        QString why;
        if (plugin->LoadFromFile(f.absoluteFilePath(), &why))
            list.Add(std::move(plugin));
        else
            failed << f.absoluteFilePath() + QStringLiteral(": ") + why;
    }
    QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    std::sort(folders.begin(), folders.end(), NameLess);
    for (const QFileInfo &f : folders) {
        if (!f.isSymLink())
            ScanFolder(list, f.absoluteFilePath(), failed);
    }
}

void Init()
{
    Trace("PU.IInit");
    TPlugins &list = g_plugins.Get();
    list.Clear();
    QStringList failed;
    ScanFolder(list, ExpandProgramDir(QStringLiteral("Plugins")), failed);
    for (const QString &f : failed)
        AddError(Fmt(Msg(QStringLiteral("PluginNotLoaded")), f));
}

void Destroy()
{
    Trace("PU.DDestroy");
    Pool().clear();
    TPlugins &list = g_plugins.Get();
    if (!Pool().waitForDone(5000)) {
        // A call still runs inside some library: unmapping it would pull the
        // code from under that thread.
        for (TPlugin *p : list)
            p->Handle = nullptr;
    }
    list.Clear();
}

TPlugins &Plugins()
{
    return g_plugins.Get();
}

QThreadPool &Pool()
{
    // Never destroyed: a hung call may outlive every unit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(MaxPluginThreads);
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

TPlugin *FromInfo(IPluginInfo *info)
{
    return dynamic_cast<TPlugin *>(info);
}

} // namespace PluginsUnit

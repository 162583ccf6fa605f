#include "GetKeysUnit.h"

#include "HookRegistry.h"
#include "UiHost.h"

namespace GetKeysUnit {

namespace {
TGetKeysHook g_hook;
} // namespace

bool IsDeviceKey(const QString &key)
{
    for (const char *k : {"%Address", "%IP", "%Name"})
        if (key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsPasswordKey(const QString &key)
{
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

void SetGetKeysHook(TGetKeysHook hook)
{
    HookRegistry::Note("GetKeysUnit.h:SetGetKeysHook", bool(hook));
    g_hook = std::move(hook);
}

bool GetKeys(const QString &caption, const QStringList &keys, QStringList &values)
{
    while (values.size() < keys.size())
        values.append(QString());
    bool asks = false;
    for (const QString &key : keys)
        asks = asks || !IsDeviceKey(key);
    if (!asks)
        return true;
    if (g_hook)
        return g_hook(caption, keys, values);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (IsDeviceKey(keys.at(i)))
            continue;
        const QString prompt = keys.at(i).mid(1);
        const bool ok = IsPasswordKey(keys.at(i)) ? UiHost().AskPassword(caption, prompt, values[i])
                                                  : UiHost().InputQuery(caption, prompt, values[i]);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace GetKeysUnit

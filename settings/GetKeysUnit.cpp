/*
 * Decides which placeholders of an external command need the user and asks for their values,
 * through the installed prompt window or else one question at a time through UiHost.
 */
#include "GetKeysUnit.h"

#include "UiHost.h"

namespace GetKeysUnit {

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

TJoin<bool(const QString &caption, const QStringList &keys, QStringList &values)> GetKeysHook{
    "GetKeysUnit::GetKeysHook", TJoinBy::Window};

bool GetKeys(const QString &caption, const QStringList &keys, QStringList &values)
{
    // values is padded so that every key has an entry to fill by index.
    while (values.size() < keys.size())
        values.append(QString());
    bool asks = false;
    for (const QString &key : keys)
        asks = asks || !IsDeviceKey(key);
    // Only device keys means no window appears at all.
    if (!asks)
        return true;
    if (const auto prompt = GetKeysHook.Function())
        return prompt(caption, keys, values);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (IsDeviceKey(keys.at(i)))
            continue;
        // The prompt is the key without its leading '%', e.g. "User" for "%User".
        const QString prompt = keys.at(i).mid(1);
        const bool ok = IsPasswordKey(keys.at(i)) ? UiHost().AskPassword(caption, prompt, values[i])
                                                  : UiHost().InputQuery(caption, prompt, values[i]);
        // One cancelled question stops the remaining ones.
        if (!ok)
            return false;
    }
    return true;
}

} // namespace GetKeysUnit

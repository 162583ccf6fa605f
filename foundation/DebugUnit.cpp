/*
 * Keeps a short, bounded list of recent trace tags recorded on the main thread, and turns it into
 * crash-report text along with the message and a system description. Init must run first on the
 * main thread. Until then the stored thread id is default-constructed and matches no running
 * thread, so Trace and TraceTags do nothing. The list holds views, so their text must outlive it;
 * KeptTag provides that for strings made at run time.
 */
#include "DebugUnit.h"

#include "SysUnit.h"

#include <atomic>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t MaxTags = 40;

std::thread::id g_mainThread;
std::atomic<bool> g_suspended{false};
// Only the main thread touches the list, so it needs no lock.
std::vector<std::string_view> g_tags;

} // namespace

void DebugUnit::Init()
{
    g_mainThread = std::this_thread::get_id();
    g_tags.clear();
    g_tags.reserve(MaxTags);
}

void Trace(std::string_view tag)
{
    if (std::this_thread::get_id() != g_mainThread || g_suspended.load(std::memory_order_relaxed))
        return;
    // The search starts from the newest end and removes an earlier copy, so the tag moves to the
    // end: with [A, B, C], Trace(B) gives [A, C, B]. Only after that is the oldest tag dropped
    // when 40 are held.
    for (auto it = g_tags.end(); it != g_tags.begin();) {
        --it;
        if (*it == tag) {
            g_tags.erase(it);
            break;
        }
    }
    if (g_tags.size() >= MaxTags)
        g_tags.erase(g_tags.begin());
    g_tags.push_back(tag);
}

void SetTraceSuspended(bool suspended)
{
    g_suspended.store(suspended, std::memory_order_relaxed);
}

bool TraceSuspended()
{
    return g_suspended.load(std::memory_order_relaxed);
}

std::string_view KeptTag(const QString &tag)
{
    // Nodes never move: a view of one stays valid while the set grows.
    static std::unordered_set<std::string> kept;
    // Inserting a text already present returns the stored copy, so repeated calls with one name
    // share one string.
    return *kept.insert(tag.toStdString()).first;
}

QStringList TraceTags()
{
    QStringList out;
    if (std::this_thread::get_id() != g_mainThread)
        return out;
    for (std::string_view t : g_tags)
        out << QString::fromUtf8(t.data(), qsizetype(t.size()));
    return out;
}

QString CrashReportText(const QString &message, const QString &osRoot)
{
    // The cut at 200 characters happens before line ends are handled. "a\r\nb" becomes "a b".
    QString text = message.left(200);
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString product, version, servicePack;
    GetWindowsVersion(product, version, servicePack, osRoot);
    text += QStringLiteral(". System: ") + product + QLatin1Char(' ') + version;
    if (!servicePack.isEmpty())
        text += QLatin1Char(' ') + servicePack;
    text += QStringLiteral(". Stack: ");
    const QStringList tags = TraceTags();
    // Walking backwards lists the newest tag first. Every tag, including the last, is followed by
    // "; ".
    for (auto it = tags.crbegin(); it != tags.crend(); ++it)
        text += *it + QStringLiteral("; ");
    return text;
}

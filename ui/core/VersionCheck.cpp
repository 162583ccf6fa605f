/*
 * Checks for a newer version by fetching a small text page with libcurl on a worker thread and
 * reading the product's line from it. FetchPage runs fetch on a thread that deletes itself when
 * done, then queues the result to the receiver's thread; the receiver is guarded by a QPointer,
 * and IsClosing is checked on both threads. TVersionCheck::Start feeds that result to NewerLine,
 * which compares versions through IsNewerVersion and dotted. The line found is then logged when
 * headless, asked about at once when the window can be seen, or kept in pending_ until
 * WindowShown. ask clears pending_ before asking, so each line is asked at most once.
 */
#include "VersionCheck.h"

#include "DebugUnit.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "ProductUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <cstdio>

namespace VersionCheck {

namespace {

// The cap on the page body, 1 MiB; collect refuses any chunk that would pass it.
constexpr qsizetype kMaxBody = 1 << 20;

struct TFetch {
    QByteArray body;
    bool tooLong = false;
};

// libcurl's write callback: it appends each chunk to the TFetch given as WRITEDATA. Returning 0
// instead of n makes libcurl abort the transfer, and tooLong records that the abort came from the
// cap rather than from the network.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *fetch = static_cast<TFetch *>(user);
    const size_t n = size * count;
    if (fetch->body.size() + qsizetype(n) > kMaxBody) {
        fetch->tooLong = true;
        return 0;
    }
    fetch->body.append(data, qsizetype(n));
    return n;
}

// A closing program does not wait for a slow site.
int progress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return from the transfer-info callback aborts curl_easy_perform; NOPROGRESS is set
    // to 0 in fetch so that this is called at all.
    return IsClosing() ? 1 : 0;
}

// The lower-case variable wins; the upper-case one is read only when the lower-case one is empty
// or unset.
QString env(const char *lower, const char *upper)
{
    QByteArray v = qgetenv(lower);
    if (v.isEmpty())
        v = qgetenv(upper);
    return QString::fromLocal8Bit(v).trimmed();
}

// no_proxy: "*", or names and domains separated by commas or blanks; a
// name matches the host and every host below it.
bool bypassed(const QString &host, const QString &noProxy)
{
    const QString h = host.toLower();
    // Entries are split on any run of commas or white space; a leading dot is dropped, so
    // ".example.org" matches "example.org" itself and "a.example.org", but not "badexample.org".
    for (QString entry : noProxy.toLower().split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (h == entry || h.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

QByteArray fetch(const QString &url, const TLimits &limits, bool &ok)
{
    ok = false;
    // ok stays false on every early or failed exit; only a CURLE_OK transfer that was not cut by
    // the cap sets it.
    CURL *c = curl_easy_init();
    if (!c)
        return {};
    TFetch result;
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray proxy = ProxyForURL(url).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    // Signals are not used for time-outs, as libcurl needs when it runs off the main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // An HTTP status of 400 or above counts as a failure instead of handing back an error page as
    // the body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // The proxy is chosen here from the environment, so libcurl's own
    // reading of it (with another default port) never applies.
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
    // ProxyForURL has already applied no_proxy, so libcurl gets no bypass list of its own.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(limits.ConnectMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // With a limit of 1 byte a second, a transfer that stalls for StallSeconds ends even within
    // TotalMs.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(limits.StallSeconds));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(limits.TotalMs));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &result);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    ok = rc == CURLE_OK && !result.tooLong;
    return ok ? result.body : QByteArray();
}

QList<int> dotted(const QString &text)
{
    QList<int> parts;
    if (text.isEmpty())
        return parts;
    for (const QString &p : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = p.toInt(&ok);
        // Each part must be a plain non-negative number: "5.0.10" gives [5,0,10], while "5.x",
        // "5..1", "-1" and "+1" give an empty list, as does a part too big for int, where toInt
        // fails.
        if (!ok || p.isEmpty() || !p.front().isDigit() || n < 0)
            return {};
        parts << n;
    }
    return parts;
}

} // namespace

QString VersionListURL()
{
    QString base = WebSite();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + Product::ShortName.toLower() + QStringLiteral("/version.txt");
}

bool IsNewerVersion(const QString &version, const QString &than)
{
    QList<int> a = dotted(version);
    QList<int> b = dotted(than);
    if (a.isEmpty() || b.isEmpty())
        return false;
    // The shorter list is padded with zeros so that "5.1" equals "5.1.0"; then QList compares
    // element by element, so [5,1,0] > [5,0,9].
    while (a.size() < b.size())
        a << 0;
    while (b.size() < a.size())
        b << 0;
    return a > b;
}

QString NewerLine(const QByteArray &page)
{
    const QString name = Product::Name;
    const QString text = QString::fromUtf8(page);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A blank line would agree with any name: it decides nothing.
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype n = qMin(line.size(), name.size());
        // Only the first min(line, name) characters are compared, so a line that is a prefix of
        // the name also agrees, and it then ends the search with an empty result because it is not
        // the name followed by a blank.
        if (QStringView(line).left(n) != QStringView(name).left(n))
            continue;
        // The first agreeing line decides.
        if (!line.startsWith(name + QLatin1Char(' ')))
            return {};
        const QString version = line.mid(name.size() + 1).trimmed();
        return IsNewerVersion(version, Product::Version) ? line.trimmed() : QString();
    }
    return {};
}

QString ProxyFromText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (t.contains(QLatin1String("://")))
        return t;
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    // "proxy" gives "proxy:3128"; for "proxy:abc" or "proxy:0" the port falls back to 3128, and
    // "proxy:8080" is kept as it is.
    if (colon < 0)
        return t + QStringLiteral(":3128");
    bool ok = false;
    const int port = t.mid(colon + 1).toInt(&ok);
    const QString host = t.left(colon);
    return host + QLatin1Char(':') + QString::number(ok && port > 0 && port < 65536 ? port : 3128);
}

QString ProxyForURL(const QString &url)
{
    const QUrl u(url);
    const QString proxy = u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                              ? env("https_proxy", "HTTPS_PROXY")
                              : env("http_proxy", "HTTP_PROXY");
    if (proxy.isEmpty() || bypassed(u.host(), env("no_proxy", "NO_PROXY")))
        return {};
    return ProxyFromText(proxy);
}

void FetchPage(const QString &url, const TLimits &limits, QObject *receiver,
               std::function<void(bool ok, const QByteArray &page)> done)
{
    QPointer<QObject> to(receiver);
    // The lambda owns copies of url, limits and done, so nothing on the caller's stack is used
    // after FetchPage returns.
    QThread *worker = QThread::create([url, limits, to, done = std::move(done)] {
        bool ok = false;
        const QByteArray page = fetch(url, limits, ok);
        if (IsClosing())
            return;
        if (QObject *r = to.data())
            QMetaObject::invokeMethod(
                r,
                [to, done, ok, page] {
                    // The receiver may have been deleted, or closing begun, between queueing and
                    // running; then done is never called.
                    if (to && !IsClosing())
                        done(ok, page);
                },
                Qt::QueuedConnection);
    });
    // The thread frees itself once its function returns, whatever the outcome.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

} // namespace VersionCheck

void TVersionCheck::Start(const QString &url)
{
    running_ = true;
    pending_.clear();
    // Capturing this is guarded by passing this as the receiver: the QPointer in FetchPage drops
    // the result once the object is gone. Finished is not emitted in that case, nor while closing.
    VersionCheck::FetchPage(url, Limits, this, [this](bool ok, const QByteArray &page) {
        Trace("VC.TVC.ShowResult");
        running_ = false;
        const QString line = ok ? VersionCheck::NewerLine(page) : QString();
        if (!line.isEmpty()) {
            if (Headless) {
                std::fprintf(stderr, "%s\n",
                             qPrintable(Fmt(QStringLiteral("A newer version is available: %s (%s)"), line,
                                            GetDownloadURL())));
            } else {
                pending_ = line;
                // With no Hidden function set, the window counts as visible.
                if (!Hidden || !Hidden())
                    ask();
            }
        }
        emit Finished();
    });
}

void TVersionCheck::WindowShown()
{
    Trace("VC.TVC.WindowShown");
    if (!pending_.isEmpty())
        ask();
}

void TVersionCheck::ask()
{
    // While a question is open or Busy says another one is, the line stays in pending_ and
    // WindowShown asks it later.
    if (asking_ || (Busy && Busy()))
        return;
    // Asked once: a second opening of the window does not ask again.
    const QString line = pending_;
    pending_.clear();
    // asking_ stays set while AskYesNo is open, so a nested call to ask during the question
    // returns at once.
    asking_ = true;
    const bool yes = UiHost().AskYesNo(Fmt(Msg(QStringLiteral("NewerVersion")), line));
    asking_ = false;
    if (yes)
        OpenURL(GetDownloadURL(), true);
    emit Answered();
}

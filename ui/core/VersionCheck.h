#pragma once
// The check for a newer version at start-up: a worker fetches the version
// list page over HTTP (through the proxy the environment names), finds the
// product's line in it and hands it to the main thread, which asks whether
// to open the download page. Any failure ends the check without a word.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace VersionCheck {

// "<web site>/quorvel/version.txt".
QString VersionListURL();
// The line that offers a newer version: the first line that agrees with
// the product name over the shorter length decides; it counts only when it
// is the name, a blank and a dotted version above this program's. Empty
// when the page offers nothing newer.
QString NewerLine(const QByteArray &page);
// Compares dotted numeric versions ("5.0.10" > "5.0.9"); false when either
// is not one.
bool IsNewerVersion(const QString &version, const QString &than);

// The proxy for CURLOPT_PROXY from a setting's text: a text holding "://"
// as it is; else "host:port", the port 3128 when it is missing or not a
// number. Empty for an empty text.
QString ProxyFromText(const QString &text);
// The proxy for that address from the environment: https_proxy for https,
// http_proxy for http (lower case first, then upper case); empty when none
// or when no_proxy (or NO_PROXY) names the host.
QString ProxyForURL(const QString &url);

// Limits of one fetch; tests shorten them.
struct TLimits {
    int ConnectMs = 10000;
    // The fetch ends when less than a byte a second arrived for this long.
    int StallSeconds = 10;
    int TotalMs = 60000;
};

// Fetches the page on a worker thread. The result arrives on the thread of
// receiver by a queued call: ok and the page's body, or not ok on any
// failure (no connection, time-out, HTTP error, a body over 1 MiB). A
// receiver gone by then gets nothing; a closing program ends the fetch.
void FetchPage(const QString &url, const TLimits &limits, QObject *receiver,
               std::function<void(bool ok, const QByteArray &page)> done);

} // namespace VersionCheck

// One check per start: asks when the window can be seen, keeps the line
// while the window is hidden (asked when it is opened), and only logs the
// line where there is no window.
class TVersionCheck : public QObject
{
    Q_OBJECT
public:
    explicit TVersionCheck(QObject *parent = nullptr) : QObject(parent) {}
    // The window is hidden now (in the tray or minimised).
    std::function<bool()> Hidden;
    // Another question is open: the line is kept until WindowShown, so that
    // one question never opens over another.
    std::function<bool()> Busy;
    bool Headless = false;
    VersionCheck::TLimits Limits;

    void Start(const QString &url = VersionCheck::VersionListURL());
    // The window was opened, or the question that kept the line answered: a
    // kept line is asked now.
    void WindowShown();
    bool Running() const { return running_; }
    // Its question is open.
    bool Asking() const { return asking_; }
    // The line kept for the question, empty when none.
    QString Pending() const { return pending_; }

signals:
    // The check has ended (answered, kept or nothing found).
    void Finished();
    // Its question was answered.
    void Answered();

private:
    void ask();

    bool running_ = false;
    bool asking_ = false;
    QString pending_;
};

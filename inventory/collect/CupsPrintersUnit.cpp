#include "CupsPrintersUnit.h"

#include "TcpClient.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Connecting and each answer: a server named in the client settings may be
// on another computer that is gone.
constexpr int kConnectMs = 5000;
constexpr double kAnswerSeconds = 5.0;
// The print server's port on this computer; a connection refused there comes
// at once, one that is not answered ends after this.
constexpr int kLocalPort = 631;
constexpr int kLocalConnectMs = 1000;

// The client library and the thirty libraries it pulls in (Kerberos, TLS,
// service discovery) cost a collection more than the rest of its start-up:
// they are loaded only when printers are listed and a server may answer.
constexpr const char *kLibrary = "libcups.so.2";

struct TCups {
    decltype(&::cupsServer) Server = nullptr;
    decltype(&::ippPort) Port = nullptr;
    decltype(&::cupsEncryption) Encryption = nullptr;
    decltype(&::httpConnect2) Connect = nullptr;
    decltype(&::httpSetTimeout) SetTimeout = nullptr;
    decltype(&::httpClose) Close = nullptr;
    decltype(&::ippNewRequest) NewRequest = nullptr;
    decltype(&::ippAddStrings) AddStrings = nullptr;
    decltype(&::cupsDoRequest) DoRequest = nullptr;
    decltype(&::ippDelete) Delete = nullptr;
    decltype(&::ippGetStatusCode) StatusCode = nullptr;
    decltype(&::ippFirstAttribute) First = nullptr;
    decltype(&::ippNextAttribute) Next = nullptr;
    decltype(&::ippGetName) Name = nullptr;
    decltype(&::ippGetGroupTag) GroupTag = nullptr;
    decltype(&::ippGetValueTag) ValueTag = nullptr;
    decltype(&::ippGetInteger) Integer = nullptr;
    decltype(&::ippGetString) String = nullptr;

    // Every entry from the library, or false (and the table unusable).
    bool Resolve(void *handle)
    {
        bool ok = true;
        const auto take = [&](auto &entry, const char *name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(handle, name));
            ok = ok && entry;
        };
        take(Server, "cupsServer");
        take(Port, "ippPort");
        take(Encryption, "cupsEncryption");
        take(Connect, "httpConnect2");
        take(SetTimeout, "httpSetTimeout");
        take(Close, "httpClose");
        take(NewRequest, "ippNewRequest");
        take(AddStrings, "ippAddStrings");
        take(DoRequest, "cupsDoRequest");
        take(Delete, "ippDelete");
        take(StatusCode, "ippGetStatusCode");
        take(First, "ippFirstAttribute");
        take(Next, "ippNextAttribute");
        take(Name, "ippGetName");
        take(GroupTag, "ippGetGroupTag");
        take(ValueTag, "ippGetValueTag");
        take(Integer, "ippGetInteger");
        take(String, "ippGetString");
        return ok;
    }
};

// Whether anything on this computer takes a connection on the print server's
// port (a refusal comes at once on loopback).
bool localPortAnswers(const sockaddr *address, socklen_t size)
{
    const int fd = TcpClient::Open(address->sa_family);
    if (fd < 0)
        return false;
    const bool answered = TcpClient::ConnectWithin(fd, address, size, kLocalConnectMs) == 0;
    TcpClient::Close(fd);
    return answered;
}

// Where the authority of "scheme://authority/path" lies: from after the
// "//" to the next "/", "?" or "#". False for a URI without one.
bool authoritySpan(const QString &uri, qsizetype &start, qsizetype &end)
{
    const qsizetype slashes = uri.indexOf(QLatin1String("://"));
    if (slashes <= 0)
        return false;
    start = slashes + 3;
    end = start;
    while (end < uri.size() && uri[end] != QLatin1Char('/') && uri[end] != QLatin1Char('?')
           && uri[end] != QLatin1Char('#'))
        ++end;
    return true;
}

// Where the host begins: after the user information, which ends at the last
// "@" of the authority (a password may hold one unencoded). A password may
// hold an unencoded "/" too, which ends the authority early
// ("smb://kim:pa/ss@fileserver/q"): then the user information runs to the
// last "@" before the query, when the text before it reads as "user:" and
// more rather than "host:port/" (or no ":" at all, "lpd://host/queue@night").
qsizetype hostStart(const QString &uri, qsizetype start, qsizetype end)
{
    for (qsizetype i = end - 1; i >= start; --i) {
        if (uri[i] == QLatin1Char('@'))
            return i + 1;
    }
    qsizetype stop = end;
    while (stop < uri.size() && uri[stop] != QLatin1Char('?') && uri[stop] != QLatin1Char('#'))
        ++stop;
    const qsizetype at = uri.lastIndexOf(QLatin1Char('@'), stop - 1);
    if (at < end)
        return start;
    const qsizetype colon = uri.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > at)
        return start;
    qsizetype digits = colon + 1;
    while (digits < end && uri[digits].isDigit())
        ++digits;
    const bool port = colon < end && digits == end && digits > colon + 1;
    return port ? start : at + 1;
}

// Where the host's part ends, from where it begins.
qsizetype hostEnd(const QString &uri, qsizetype host)
{
    qsizetype end = host;
    while (end < uri.size() && uri[end] != QLatin1Char('/') && uri[end] != QLatin1Char('?')
           && uri[end] != QLatin1Char('#'))
        ++end;
    return end;
}

// A query parameter that carries a user name or a password.
bool isCredential(QStringView parameter)
{
    static const QStringList names{QStringLiteral("user"),     QStringLiteral("username"), QStringLiteral("user-name"),
                                   QStringLiteral("user_name"), QStringLiteral("userid"),   QStringLiteral("login"),
                                   QStringLiteral("password"), QStringLiteral("passwd"),   QStringLiteral("pass"),
                                   QStringLiteral("pwd")};
    const QString name = QUrl::fromPercentEncoding(parameter.left(parameter.indexOf(QLatin1Char('='))).toUtf8())
                             .trimmed()
                             .toLower();
    return names.contains(name);
}

// The query without the parameters that carry a user name or a password
// (and without its "?" when none is left); the fragment stays.
QString withoutCredentials(const QString &uri, qsizetype from)
{
    const qsizetype question = uri.indexOf(QLatin1Char('?'), from);
    if (question < 0)
        return uri;
    qsizetype hash = uri.indexOf(QLatin1Char('#'), question);
    if (hash < 0)
        hash = uri.size();
    QStringList kept;
    for (const QStringView parameter : QStringView(uri).mid(question + 1, hash - question - 1).split(QLatin1Char('&'))) {
        if (!isCredential(parameter))
            kept << parameter.toString();
    }
    const QString query = kept.join(QLatin1Char('&'));
    return uri.left(question) + (query.isEmpty() ? QString() : QLatin1Char('?') + query) + uri.mid(hash);
}

} // namespace

namespace CupsPrintersUnit {

QString PortName(const QString &deviceUri)
{
    qsizetype start = 0;
    qsizetype end = 0;
    if (!authoritySpan(deviceUri, start, end))
        return withoutCredentials(deviceUri, 0);
    return withoutCredentials(deviceUri.left(start) + deviceUri.mid(hostStart(deviceUri, start, end)), start);
}

QString ServerName(const QString &deviceUri)
{
    qsizetype start = 0;
    qsizetype end = 0;
    if (!authoritySpan(deviceUri, start, end))
        return {};
    const qsizetype host = hostStart(deviceUri, start, end);
    const QString hostAndPort = deviceUri.mid(host, hostEnd(deviceUri, host) - host);
    if (hostAndPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostAndPort.indexOf(QLatin1Char(']'));
        return close < 0 ? hostAndPort.mid(1) : hostAndPort.mid(1, close - 1);
    }
    return hostAndPort.section(QLatin1Char(':'), 0, 0);
}

bool PrintServerMayAnswer()
{
    // A server named by the environment or the client settings is the
    // library's to reach, wherever it is.
    for (const char *name : {"CUPS_SERVER", "CUPS_SERVERROOT"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return true;
    }
    const QString home = QDir::homePath();
    for (const QString &path : {home + QStringLiteral("/.cups/client.conf"), QStringLiteral("/etc/cups/client.conf"),
                                // The local server's socket, where Debian's server makes it.
                                QStringLiteral("/run/cups/cups.sock"), QStringLiteral("/var/run/cups/cups.sock")}) {
        if (QFileInfo::exists(path))
            return true;
    }
    // Otherwise the library asks this computer's port.
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(kLocalPort);
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(kLocalPort);
    v6.sin6_addr = in6addr_loopback;
    return localPortAnswers(reinterpret_cast<const sockaddr *>(&v4), sizeof v4)
           || localPortAnswers(reinterpret_cast<const sockaddr *>(&v6), sizeof v6);
}

void ListPrinters(QStringList &local, QStringList &network)
{
    local.clear();
    network.clear();

    // Loaded once and kept: the library keeps its settings per thread.
    static std::mutex loading;
    static TCups cups;
    static bool loaded = false;
    {
        const std::lock_guard<std::mutex> lock(loading);
        if (!loaded) {
            // A process that has the library already (the program's tests)
            // asks it at no cost.
            void *handle = ::dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
            if (!handle) {
                if (!PrintServerMayAnswer())
                    return;
                handle = ::dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
            }
            if (!handle || !cups.Resolve(handle))
                return;
            loaded = true;
        }
    }

    const auto closeHttp = [](http_t *http) { cups.Close(http); };
    std::unique_ptr<http_t, decltype(closeHttp)> http(
        cups.Connect(cups.Server(), cups.Port(), nullptr, AF_UNSPEC, cups.Encryption(), 1, kConnectMs, nullptr),
        closeHttp);
    if (!http)
        return;
    // Without a callback a wait longer than this ends the request.
    cups.SetTimeout(http.get(), kAnswerSeconds, nullptr, nullptr);

    ipp_t *request = cups.NewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char *const wanted[] = {"printer-name", "printer-type", "printer-make-and-model", "device-uri"};
    cups.AddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                    nullptr, wanted);
    // The library frees the request.
    const auto deleteIpp = [](ipp_t *ipp) { cups.Delete(ipp); };
    std::unique_ptr<ipp_t, decltype(deleteIpp)> response(cups.DoRequest(http.get(), request, "/"), deleteIpp);
    if (!response || cups.StatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return;

    const auto text = [](ipp_attribute_t *attribute) {
        const char *value = attribute ? cups.String(attribute, 0, nullptr) : nullptr;
        return value ? QString::fromUtf8(value).trimmed() : QString();
    };
    // The answer holds one group of attributes per printer.
    QString name;
    QString model;
    QString uri;
    int type = 0;
    const auto flush = [&] {
        if (!name.isEmpty()) {
            const bool remote = type & CUPS_PRINTER_REMOTE;
            QString where = remote ? ServerName(uri) : QString();
            if (where.isEmpty())
                where = PortName(uri);
            if (where.isEmpty())
                where = name;
            (remote ? network : local).append(QLatin1Char('"') + where + QStringLiteral("\" : ") + model);
        }
        name.clear();
        model.clear();
        uri.clear();
        type = 0;
    };
    for (ipp_attribute_t *a = cups.First(response.get()); a; a = cups.Next(response.get())) {
        const char *attributeName = cups.Name(a);
        if (!attributeName) {
            flush();
            continue;
        }
        if (cups.GroupTag(a) != IPP_TAG_PRINTER)
            continue;
        const QLatin1String key(attributeName);
        if (key == QLatin1String("printer-name"))
            name = text(a);
        else if (key == QLatin1String("printer-make-and-model"))
            model = text(a);
        else if (key == QLatin1String("device-uri"))
            uri = text(a);
        else if (key == QLatin1String("printer-type") && cups.ValueTag(a) == IPP_TAG_ENUM)
            type = cups.Integer(a, 0);
    }
    flush();
}

} // namespace CupsPrintersUnit

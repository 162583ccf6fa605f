/*
 * Turns exceptions that escape Qt event delivery into crash reports and offers them for mailing.
 * notify wraps each delivery in GuardedCall, and a caught exception becomes a message.
 * CrashReportText adds the system and trace details, and the installed UI host shows the result.
 * The report address is a mutex-guarded global that is read when a mailto URL is built.
 * SendCrashReport passes that URL, fully encoded, to the desktop opener with errors shown.
 */
#include "CrashUnit.h"

#include "DebugUnit.h"
#include "ErrorsUnit.h"
#include "ExecuteUnit.h"
#include "ProductUnit.h"
#include "UiHost.h"

#include <QMutex>
#include <QUrlQuery>

#include <cstdio>

namespace {

QMutex g_addressLock;
QString g_address = QStringLiteral("crash-report@quorvel.example");

// A std::exception yields its what() text as UTF-8. A null pointer and any exception not derived
// from std::exception both yield "Unknown error".
QString messageOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

} // namespace

bool GuardedCall(QObject *receiver, const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        // The exception is captured while still in the handler, so it is reported instead of
        // unwinding out of the event loop. Returning false tells Qt the event was not handled.
        HandleException(receiver, std::current_exception());
        return false;
    }
}

bool TGuardedCoreApplication::notify(QObject *receiver, QEvent *event)
{
    // Every event sent or posted to any object goes through this override once it is the
    // application object.
    return GuardedCall(receiver, [&] { return QCoreApplication::notify(receiver, event); });
}

void HandleException(QObject *sender, std::exception_ptr error)
{
    HandleException(sender, messageOf(error));
}

// The sender is ignored: the report depends only on the message.
void HandleException(QObject *, const QString &message)
{
    ShowCrashReport(CrashReportText(message));
}

void ShowCrashReport(const QString &report)
{
    UiHost().ShowCrashReport(report);
}

QString CrashReportAddress()
{
    QMutexLocker lock(&g_addressLock);
    return g_address;
}

void SetCrashReportAddress(const QString &address)
{
    QMutexLocker lock(&g_addressLock);
    g_address = address;
}

QUrl CrashReportMailTo(const QString &report)
{
    // The subject is wrapped in literal double quotes, as the body is below.
    const QString subject = QStringLiteral("\"%1 %2 Error Report\"").arg(Product::ShortName, Product::Version);
    // Every value byte outside the unreserved set is percent-encoded, so "&",
    // "=", "+", "#" and line ends in a report cannot change the address.
    QUrlQuery query;
    query.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject))
                   + QStringLiteral("&body=")
                   + QString::fromLatin1(QUrl::toPercentEncoding(QLatin1Char('"') + report + QLatin1Char('"'))));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(CrashReportAddress());
    url.setQuery(query);
    return url;
}

bool SendCrashReport(const QString &report)
{
    return OpenURL(CrashReportMailTo(report).toString(QUrl::FullyEncoded), true);
}


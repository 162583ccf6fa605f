/*
 * Console file manager hand-off in which Find always fails, so IsInstalled is false. Open ignores
 * the address and only opens the info page when one is set. A mutex guards that page between
 * SetInfoPage and its readers.
 */
#include "FARUnit.h"

#include "ExecuteUnit.h"

#include <QMutex>

namespace FARUnit {
namespace {

QMutex g_lock;
QString g_infoPage;

} // namespace

bool Find(QString &)
{
    return false;
}

bool IsInstalled()
{
    QString exeName;
    return Find(exeName);
}

QString InfoPage()
{
    QMutexLocker lock(&g_lock);
    return g_infoPage;
}

void SetInfoPage(const QString &url)
{
    QMutexLocker lock(&g_lock);
    g_infoPage = url.trimmed();
}

void Open(const QString &)
{
    const QString page = InfoPage();
    if (!page.isEmpty())
        OpenDocument(page, true);
}

} // namespace FARUnit

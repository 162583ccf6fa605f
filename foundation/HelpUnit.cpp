/*
 * Resolves help topics to HTML pages in a help folder under the program folder and hands them to
 * the desktop. SetHelpLanguage chooses that folder, which HelpFileName reports and LoadHelp checks
 * for. ShowHelpTopic checks the folder, rejects page names that carry a path, and for an anchored
 * topic writes a redirect page into a temporary folder made on first use. Every page reaches the
 * desktop through openDocument, which prefers an installed DocumentOpener.
 */
#include "HelpUnit.h"

#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace HelpUnit {
namespace {

const QString DefaultHelp = QStringLiteral("Help/");
QString g_helpFileName = DefaultHelp;
// Made on the first anchored topic and kept for the run; when it is destroyed, the folder and its
// redirect page are removed.
std::unique_ptr<QTemporaryDir> g_runFolder;

QString programFolder()
{
    return ProgramFolder();
}

bool openDocument(const QString &path)
{
    if (const auto opener = DocumentOpener.Function())
        return opener(path);
    return OpenDocument(path, true);
}

void notFound(const QString &name)
{
    ShowError(Fmt(QStringLiteral("Help file not found (\"%s\")"), name));
}

// The browser drops "#anchor" from a file address handed over on the command
// line, so an anchored topic goes through a one-line page that redirects.
QString redirectPage(const QString &target)
{
    if (!g_runFolder) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        g_runFolder = std::make_unique<QTemporaryDir>(
            (base.isEmpty() ? QDir::tempPath() : base) + QStringLiteral("/quorvel-help-XXXXXX"));
        if (!g_runFolder->isValid()) {
            g_runFolder.reset();
            return QString();
        }
    }
    const QString path = g_runFolder->filePath(QStringLiteral("topic.htm"));
    const QString url = QUrl::fromLocalFile(target.section(u'#', 0, 0)).toString(QUrl::FullyEncoded)
                        + u'#' + QString::fromLatin1(QUrl::toPercentEncoding(target.section(u'#', 1)));
    const QByteArray page = "<html><head><meta http-equiv=\"refresh\" content=\"0; url="
                            + url.toUtf8() + "\"></head></html>\r\n";
    // Every anchored topic rewrites the same topic.htm; an empty result makes the caller open the
    // page without its anchor.
    return SaveBytesAtomically(path, page) ? path : QString();
}

} // namespace

QString HelpFileName()
{
    return g_helpFileName;
}

void SetHelpLanguage(const QString &language)
{
    const QString own = QStringLiteral("Languages/") + language + QStringLiteral("/Help/");
    // The name must be plain, with no separators and no "..", before it is built into a path, and
    // its folder must exist; otherwise the English "Help/" is used.
    if (!language.isEmpty() && LanguageUnit::IsPlainLanguageName(language)
        && QFileInfo(programFolder() + own).isDir())
        g_helpFileName = own;
    else
        g_helpFileName = DefaultHelp;
}

bool LoadHelp()
{
    if (!QFileInfo(programFolder() + g_helpFileName).isDir()) {
        notFound(g_helpFileName);
        return false;
    }
    return true;
}

void ShowHelpTopic(const QString &topic)
{
    if (!LoadHelp())
        return;
    const QString pageName = topic.section(u'#', 0, 0) + QStringLiteral(".htm");
    const bool anchored = topic.contains(u'#');
    // A topic names a page inside the help folder, never a path.
    if (pageName.contains(u'/') || pageName.contains(u'\\') || pageName.startsWith(u'.')) {
        notFound(g_helpFileName + pageName);
        return;
    }
    const QString page = programFolder() + g_helpFileName + pageName;
    if (!QFileInfo(page).isFile()) {
        notFound(g_helpFileName + pageName);
        return;
    }
    QString target = page;
    if (anchored) {
        target = redirectPage(page + u'#' + topic.section(u'#', 1));
        if (target.isEmpty())
            target = page;
    }
    openDocument(target);
}

void CloseHelp()
{
}

TJoin<bool(const QString &path)> DocumentOpener{"HelpUnit::DocumentOpener", TJoinBy::Tests};

} // namespace HelpUnit

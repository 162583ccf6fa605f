/*
 * Builds the HTML report of one connection. MakeReport reads the template through the file layer
 * and has Render split it at the two item markers. Render fills the head and tail once with the
 * head values, and the item part once for each open file of each share, with that file's values
 * added. The page is then saved atomically, only into a private folder of the effective user. It
 * is opened with the writer or the desktop opener, as the options say.
 */
#include "SharewickReport.h"

#include "ClockUnit.h"
#include "DNSUnit.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MyFileUnit.h"
#include "MyStrUnit.h"
#include "ResolveUnit.h"
#include "SharewickItems.h"
#include "SharewickOptionsUnit.h"
#include "SysUnit.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kItemBegin = QStringLiteral("<!--ITEM_BEGIN-->");
const QString kItemEnd = QStringLiteral("<!--ITEM_END-->");
constexpr int RemoteLookupMs = 2000;

using TValues = std::map<QString, QString>;

// Every "%NAME%" whose name is a key of values becomes its value; the
// values are never scanned again, and any other "%" stays as written.
QString fillMarkers(const QString &text, const TValues &values)
{
    QString out;
    out.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        // A single left-to-right pass: the text is copied up to each "%", and whatever is appended
        // from values is never looked at again.
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        const auto found = close < 0 ? values.end() : values.find(text.mid(open + 1, close - open - 1));
        // With no closing "%", or a name that is not a key, only the opening "%" is kept and
        // scanning resumes just after it, so the closing "%" may open the next marker: "50%%DATE%"
        // keeps "50%" (empty name), then replaces "%DATE%".
        if (found == values.end()) {
            out += QLatin1Char('%');
            i = open + 1;
            continue;
        }
        out += found->second;
        i = close + 1;
    }
    return out;
}

TValues headValues(const SharewickReport::THead &head, const TConnection &c)
{
    // The encoding line is markup of the language file, not a value.
    return {
        {QStringLiteral("ENCODING"), head.Encoding},
        {QStringLiteral("DATE"), HTMLEncode(head.Date)},
        {QStringLiteral("LOCAL_COMPUTER_NAME"), HTMLEncode(head.LocalComputerName)},
        {QStringLiteral("LOCAL_IP_ADDRESS"), HTMLEncode(head.LocalIPAddress)},
        {QStringLiteral("COMPUTER_NAME"), HTMLEncode(c.Computer)},
        {QStringLiteral("IP_ADDRESS"), HTMLEncode(c.IP)},
        {QStringLiteral("USER_NAME"), HTMLEncode(c.User)},
        {QStringLiteral("OS"), HTMLEncode(c.OS)},
    };
}

// The folder must be a real folder of ours that nobody else may enter: a
// report names the files a user has open.
bool privateFolder(const QString &file)
{
    const QString folder = QFileInfo(file).path();
    struct stat st {};
    // lstat does not follow a link, so a folder that is a symbolic link fails S_ISDIR below.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // Mask 0077 means no group or other permission bits at all: 0700 passes, 0750 fails.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

SharewickReport::THead localHead()
{
    SharewickReport::THead head;
    head.Encoding = Msg(QStringLiteral("Encoding"));
    head.Date = DateTimeToStrYMDHMS(Now());
    const TSharewickOptions &o = SharewickOptionsUnit::Options();
    // A remote computer only counts when it is named. Its address is resolved within
    // RemoteLookupMs (2000 ms); otherwise the local host's name and address are used.
    if (o.Remote && !o.RemoteComputer.isEmpty()) {
        head.LocalComputerName = o.RemoteComputer;
        head.LocalIPAddress = ResolveToIPText(o.RemoteComputer, RemoteLookupMs);
    } else {
        head.LocalComputerName = DNSUnit::LocalHostName();
        head.LocalIPAddress = DNSUnit::LocalIP();
    }
    return head;
}

} // namespace

namespace SharewickReport {

QString TemplateFileName() { return ExpandProgramPath(QStringLiteral("Templates/Sharewick.htm")); }

QString PermissionText(int permission)
{
    // Bits are tested in this order, so 0x5 gives the "RightRead" then "RightCreate" texts joined
    // by "; ", and 0 gives an empty string.
    static const std::pair<int, const char *> words[] = {
        {0x1, "RightRead"}, {0x2, "RightWrite"}, {0x4, "RightCreate"}, {0x8, "RightExecute"}};
    QStringList out;
    for (const auto &[bit, word] : words) {
        if (permission & bit)
            out << Msg(QLatin1String(word));
    }
    return out.join(QStringLiteral("; "));
}

bool Render(const QString &templateText, const THead &head, const TConnection &c, QString &html, QString &missing)
{
    const qsizetype begin = templateText.indexOf(kItemBegin);
    // The end marker is sought only after the begin marker, so one standing before it counts as
    // missing; when both are absent the begin marker is reported.
    const qsizetype end = begin < 0 ? -1 : templateText.indexOf(kItemEnd, begin + kItemBegin.size());
    if (begin < 0 || end < 0) {
        missing = begin < 0 ? kItemBegin : kItemEnd;
        return false;
    }
    const TValues values = headValues(head, c);
    html = fillMarkers(templateText.left(begin), values);
    const QString item = templateText.mid(begin + kItemBegin.size(), end - begin - kItemBegin.size());
    // A connection without open files yields just the head and tail.
    for (int s = 0; s < c.Shares->Count(); ++s) {
        const TShare *share = c.Shares->Get(s);
        for (int f = 0; f < share->Files->Count(); ++f) {
            const TFileInfo *file = share->Files->Get(f);
            // A fresh copy per file, so SHARE, FILE, TIME and RIGHTS of one file never leak into
            // the next.
            TValues itemValues = values;
            itemValues[QStringLiteral("SHARE")] = HTMLEncode(share->Name);
            itemValues[QStringLiteral("FILE")] = HTMLEncode(file->Path);
            itemValues[QStringLiteral("TIME")] = HTMLEncode(file->TimeText);
            itemValues[QStringLiteral("RIGHTS")] = HTMLEncode(PermissionText(file->Permission));
            html += fillMarkers(item, itemValues);
        }
    }
    html += fillMarkers(templateText.mid(end + kItemEnd.size()), values);
    return true;
}

bool MakeReport(const TConnection &connection, QString &errorText)
{
    const QString templateFile = TemplateFileName();
    // Through the file layer: the template may also lie on an FTP server.
    TMyFile in;
    QByteArray bytes;
    // A failed open and a failed read give the same message.
    if (!in.Open(templateFile, MyFile::ModeRead) || !in.ReadAll(bytes)) {
        errorText = Fmt(Msg(QStringLiteral("UnableToOpenTemplate")), DisplayFileName(templateFile));
        return false;
    }
    in.Close();
    QString html;
    QString missing;
    if (!Render(QString::fromUtf8(bytes), localHead(), connection, html, missing)) {
        errorText = Fmt(Msg(QStringLiteral("UnableToParse")), DisplayFileName(templateFile), missing);
        return false;
    }
    const QString reportFile = GetReportFileName();
    // An empty report name is reported as "Report.htm". The folder check runs before anything is
    // written, so a report never lands in a folder others may read.
    if (reportFile.isEmpty() || !privateFolder(reportFile) || !SaveBytesAtomically(reportFile, html.toUtf8())) {
        errorText = Fmt(Msg(QStringLiteral("UnableToSave")), reportFile.isEmpty() ? QStringLiteral("Report.htm")
                                                                                    : reportFile);
        return false;
    }
    // An argument list: the file name reaches the opener as it is.
    if (SharewickOptionsUnit::Options().OpenReportsInWord)
        TExecuteThread::Create(QStringLiteral("lowriter"), QStringList{reportFile});
    else
        TExecuteThread::Create(QStringLiteral("xdg-open"), QStringList{reportFile});
    // Success means the opener was started, not that it succeeded.
    return true;
}

} // namespace SharewickReport

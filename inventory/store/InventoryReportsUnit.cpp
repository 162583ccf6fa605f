/*
 * Builds the inventory reports and hands the finished HTML to ShowReport, which saves it and opens
 * it. BuildReport lists device names of one class, or program names, taken from every record
 * marked InReport; it sorts them, groups equal names with a count and optionally the owning hosts,
 * and fills the Report.htm template. BuildMiscReport writes one line per record into List.htm,
 * with a value chosen by kind. BuildComputerReport fills a single template for one computer from
 * the field, hardware-row and software lists that the Computer* functions build.
 * GenerateComputerReport can fill a document template through OdfReportUnit instead.
 */
#include "InventoryReportsUnit.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "DeviceClassUnit.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "LanguageUnit.h"
#include "MyStrUnit.h"
#include "OdfReportUnit.h"
#include "ReportTemplateUnit.h"
#include "SysUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

using ReportTemplateUnit::HtmlValue;
using ReportTemplateUnit::ShowInventoryError;

namespace InventoryReportsUnit {

namespace {

// Separator for lines inside one plain field: user names, the device lines of a hardware row and
// the software copies.
const QString kCrLf = QStringLiteral("\r\n");

QString nowText() { return DateTimeText(Now()); }

bool lessIgnoringCase(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

// Empty parts are dropped and the separator goes only between kept parts, so "A", "", "B" gives
// "A\r\nB" with no blank line.
void appendLine(QString &s, const QString &t)
{
    if (t.isEmpty())
        return;
    if (!s.isEmpty())
        s += kCrLf;
    s += t;
}

// Both caption and value are escaped here, so the result is HTML. A caption alone gives "Memory:
// ", and a value alone is indented by three non-breaking spaces; generalLines uses this to put a
// class caption above its indented devices.
void appendHtmlLine(QString &s, const QString &caption, const QString &value)
{
    if (!s.isEmpty())
        s += QStringLiteral("<br>");
    if (!caption.isEmpty())
        s += HtmlValue(caption) + QStringLiteral(": ");
    if (!value.isEmpty()) {
        if (caption.isEmpty())
            s += QStringLiteral("&nbsp;&nbsp;&nbsp;");
        s += HtmlValue(value);
    }
}

// Only the first device of the "Memory" class is shown. The space line is left out when the disk
// total is zero.
QString performanceLines(const TInventory &inv)
{
    QString s;
    if (inv.HasProcessor)
        appendHtmlLine(s, QStringLiteral("Processor"), inv.GetProcessorText());
    if (TDeviceClass *memory = DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory"))) {
        const TDevicesOfDeviceClass *d = const_cast<TInventory &>(inv).GetDevicesOfClass(memory, false);
        if (d && !d->Devices.isEmpty())
            appendHtmlLine(s, QStringLiteral("Memory"), d->Devices.first());
    }
    if (inv.GetDiskTotal() > 0)
        appendHtmlLine(s, QStringLiteral("Space"), SpaceText(inv.GetDiskTotal()));
    return s;
}

QString generalLines(const TInventory &inv)
{
    QString s;
    // A class outside the computer report, or one with no devices, adds no caption, so no heading
    // appears without lines under it.
    for (const auto &entry : InventoryDataUnit::ReportedDevices(inv)) {
        if (!entry.DeviceClass->InComputerReport || entry.Devices.isEmpty())
            continue;
        appendHtmlLine(s, entry.DeviceClass->Caption, QString());
        for (const QString &device : entry.Devices)
            appendHtmlLine(s, QString(), device);
    }
    return s;
}

// The escaped value of a misc report line; kinds 9 and 10 are HTML already.
QString miscValue(int kind, const TInventoryData &data)
{
    const TInventory &inv = *data.Inventory;
    // Any other kind yields an empty value, so its line shows the host name alone.
    switch (kind) {
    case mkUserName: return HtmlValue(inv.UserName);
    case mkWindows: return HtmlValue(inv.WindowsName);
    case mkWindowsTotal: return HtmlValue(inv.WindowsName + QLatin1Char(' ') + inv.WindowsSP);
    case mkCollectionTime: return HtmlValue(data.GetUpdatingTimeToDisplay());
    case mkIPAddresses: return HtmlValue(inv.IPAddresses);
    case mkMACAddresses: return HtmlValue(inv.MACAddresses);
    case mkDisplaySettings: return HtmlValue(data.GetDisplaySettingsAsStr());
    case mkTotalSpace: return HtmlValue(SpaceText(inv.GetDiskTotal()));
    case mkFreeSpace: return HtmlValue(SpaceText(inv.GetDiskFree()));
    case mkPerformance: return performanceLines(inv);
    case mkGeneral: return generalLines(inv);
    default: return QString();
    }
}

// The "file://" address of a stored file name: relative names lie under the
// program folder.
QUrl fileUrl(const QString &stored)
{
    // Backslashes become slashes before the conversion, so a stored name written with backslashes
    // turns into a usable local-file URL.
    QString path = ExpandProgramPath(stored);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(path);
}

QString userFieldValue(const TICPValue &value, bool forDocument)
{
    // Precondition: the value has an editor; ComputerReportFields skips values that have none.
    const TICPEditor &editor = *value.Editor;
    switch (editor.Type) {
    case icpString:
    case icpList:
    case icpText:
    case icpInteger:
    case icpReal:
    case icpDate:
        // A document template gets the plain text; HTML output gets it escaped.
        return forDocument ? value.GetAsStr() : HtmlValue(value.GetAsStr());
    case icpFile:
    case icpPicture: {
        // An empty file or picture value gives an empty field rather than a link with no target.
        if (value.Value.isEmpty())
            return QString();
        const QUrl url = fileUrl(value.Value);
        if (forDocument)
            return url.toString(QUrl::FullyEncoded);
        // The address is escaped for use inside an attribute, while the visible text or alt text
        // is the stored name as written, not the expanded path.
        const QString href = HtmlValue(url.toString(QUrl::FullyEncoded));
        const QString shown = HtmlValue(value.Value);
        if (editor.Type == icpFile)
            return QStringLiteral("<a href=\"") + href + QStringLiteral("\">") + shown + QStringLiteral("</a>");
        return QStringLiteral("<img src=\"") + href + QStringLiteral("\" alt=\"") + shown
               + QStringLiteral("\" border=\"0\">");
    }
    default:
        return QString();
    }
}

QString wordProcessorProgram(QStringList &args, const QString &file)
{
    // lowriter is tried first and soffice with --writer second. An empty result means neither was
    // found, args is left as it was, and ShowReport then opens the file itself.
    const QString lowriter = QStandardPaths::findExecutable(QStringLiteral("lowriter"));
    if (!lowriter.isEmpty()) {
        args = {file};
        return lowriter;
    }
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!soffice.isEmpty()) {
        args = {QStringLiteral("--writer"), file};
        return soffice;
    }
    return QString();
}

QString templatesFolder() { return ExpandProgramDir(QStringLiteral("Templates")); }

// The path is relative to the program folder; callers pass it through ExpandProgramPath.
QString reportTemplatePath(const char *name) { return QStringLiteral("Templates/") + QLatin1String(name); }

} // namespace

// -------------------------------------------------------------- shared texts

QString SpaceText(quint64 bytes) { return FormatGB(qint64(bytes)) + QLatin1Char(' ') + Msg(QStringLiteral("Gb")); }

QString DepartmentOf(const QString &hostName)
{
    const TDepartment *d = InventoryConfigUnit::Departments().FindByHostName(hostName);
    return d ? d->Name : QString();
}

QString DateTimeText(const QDateTime &time)
{
    // An invalid time gives an empty string, so a record never collected shows nothing.
    return time.isValid() ? FormatDateTimeQuoted(true, QStringLiteral("c"), time) : QString();
}

// ------------------------------------------------------------------ builders

bool BuildReport(bool isHardware, TDeviceClass *deviceClass, bool withOwners, bool undesirableOnly, QString &text)
{
    Trace("IRU.BRBuildReport");
    // Cleared first so that every false return leaves the output empty.
    text.clear();
    ReportTemplateUnit::TTemplateParts parts;
    if (!ReportTemplateUnit::ParseTemplate(ExpandProgramPath(reportTemplatePath("Report.htm")), parts))
        return false;

    struct TEntry {
        QString Name;
        const TInventoryData *Data;
    };
    std::vector<TEntry> entries;
    for (TInventoryData *data : InventoryDataUnit::InventoryDatas()) {
        if (!data->InReport)
            continue;
        TInventory &inv = *data->Inventory;
        // A hardware report with no class collects no entries: the page keeps only its header and
        // footer, with a total of 0 and an empty report name.
        if (isHardware) {
            if (deviceClass)
                for (const QString &device : InventoryDataUnit::ReportedDevicesOf(inv, deviceClass))
                    entries.push_back({device, data});
            continue;
        }
        // The Windows name counts as one more program, under the same undesirable-only filter as
        // the installed software.
        const auto take = [&](const QString &name) {
            if (!undesirableOnly || InventoryConfigUnit::IsSoftwareBad(name))
                entries.push_back({name, data});
        };
        if (!inv.WindowsName.isEmpty())
            take(inv.WindowsName);
        for (const TSoftwareRecord &s : inv.Software)
            take(s.Name);
    }
    // Stable, so the name a group shows is that of its first entry in record
    // order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry &a, const TEntry &b) { return lessIgnoringCase(a.Name, b.Name); });

    QString body;
    qint64 total = 0;
    // Equal names must be adjacent after the case-insensitive sort. For example, entries "Foo"(A),
    // "Bar"(B), "foo"(C) sort to Bar, Foo, foo, which gives the groups Bar×1 and Foo×2, and the
    // Foo group shows the name "Foo".
    for (size_t i = 0; i < entries.size();) {
        size_t j = i + 1;
        while (j < entries.size() && SameTextLen(entries[j].Name, entries[i].Name))
            ++j;
        QString item = parts.ItemHead;
        if (withOwners) {
            QStringList owners;
            // A host that holds the same name twice is listed twice under that name.
            for (size_t k = i; k < j; ++k)
                owners << entries[k].Data->HostName();
            std::stable_sort(owners.begin(), owners.end(), lessIgnoringCase);
            for (const QString &owner : owners) {
                QString sub = parts.SubItem;
                ReplaceAll(sub, QStringLiteral("%HOST_NAME%"), HtmlValue(owner));
                item += sub;
            }
        }
        item += parts.ItemTail;
        // The count is the number of entries in the group, not the number of distinct hosts.
        const qint64 count = qint64(j - i);
        ReplaceMany(item, {QStringLiteral("%NAME%"), QStringLiteral("%COUNT%")},
                    {HtmlValue(entries[i].Name), QString::number(count)});
        body += item;
        // TOTAL sums the entries of all groups, so two hosts with the same program add 2.
        total += count;
        i = j;
    }

    text = parts.Header + body + parts.Footer;
    QString reportName;
    // undesirableOnly picks the title only when owners are shown; a software report without owners
    // is always titled as the total report.
    if (isHardware)
        reportName = deviceClass ? deviceClass->Caption : QString();
    else if (!withOwners)
        reportName = Msg(QStringLiteral("SoftwareReportTotal"));
    else if (undesirableOnly)
        reportName = Msg(QStringLiteral("BadSoftwareReport"));
    else
        reportName = Msg(QStringLiteral("SoftwareReportOwners"));
    // These placeholders are replaced after the body is joined in, so they are filled in the
    // header and footer alike.
    ReplaceAll(text, QStringLiteral("%REPORT_NAME%"), HtmlValue(reportName));
    ReplaceAll(text, QStringLiteral("%DATE%"), HtmlValue(nowText()));
    ReplaceAll(text, QStringLiteral("%TOTAL%"), QString::number(total));
    return true;
}

bool BuildMiscReport(int kind, const QString &reportName, QString &text)
{
    Trace("IRU.BMRBuildMiscReport");
    text.clear();
    const QString name = ExpandProgramPath(reportTemplatePath("List.htm"));
    QString tpl;
    if (!ReportTemplateUnit::ReadTemplate(name, tpl))
        return false;
    const QString insertHere = QStringLiteral("<!--INSERT_HERE-->");
    QString before, item, after, missing;
    // Splits the template into the text before, the item block and the text after; on failure the
    // missing marker is reported and false is returned.
    if (!ReportTemplateUnit::CutBlock(tpl, QStringLiteral("<!--ITEM_BEGIN-->"), QStringLiteral("<!--ITEM_END-->"), before,
                                      item, after, &missing))
        return ReportTemplateUnit::ReportMissingMarker(name, missing);
    // The item block is cut out, and the rest of the template keeps the insertion marker where the
    // lines go.
    tpl = before + after;
    ReplaceAll(tpl, QStringLiteral("%REPORT_NAME%"), HtmlValue(reportName));
    ReplaceAll(tpl, QStringLiteral("%DATE%"), HtmlValue(nowText()));
    // Checked after the name and date are filled, on the template without its item block.
    if (!tpl.contains(insertHere))
        return ReportTemplateUnit::ReportMissingMarker(name, insertHere);

    QString body;
    for (TInventoryData *data : InventoryDataUnit::InventoryDatas()) {
        if (!data->InReport)
            continue;
        // One copy of the item per record in the report; the host name is escaped here, and the
        // value comes from miscValue already in HTML form.
        QString line = item;
        ReplaceMany(line, {QStringLiteral("%NAME%"), QStringLiteral("%VALUE%")},
                    {HtmlValue(data->HostName()), miscValue(kind, *data)});
        body += line;
    }
    // Only the first marker takes the lines, and the lines are not searched
    // again.
    const qsizetype at = tpl.indexOf(insertHere);
    text = tpl.left(at) + body + tpl.mid(at + insertHere.size());
    return true;
}

std::vector<TReportField> ComputerReportFields(const TInventoryData &data, bool forDocument)
{
    const TInventory &inv = *data.Inventory;
    std::vector<TReportField> fields;
    const auto add = [&](const char *name, const QString &value) {
        fields.push_back({QLatin1String(name), value, false});
    };
    // The date of the report itself, in the "ddddd" form, not the collection time.
    add("DATE", FormatDateTimeQuoted(true, QStringLiteral("ddddd"), Now()));
    QString users;
    // Every user name of the record, one per line; users with empty names add nothing.
    for (const TICPValues *user : data.Users)
        appendLine(users, user->Name);
    add("USER", users);
    add("DEPARTMENT", DepartmentOf(data.HostName()));
    add("HOST_NAME", data.HostName());
    add("USER_NAME", inv.UserName);
    add("COLLECTION_TIME", data.GetUpdatingTimeToDisplay());
    // Values with an editor become fields named by the editor's caption. They are marked raw
    // because userFieldValue has already put them in their final form, escaped for HTML or left
    // plain for a document.
    for (const TICPValue *value : data.ComputerValues) {
        if (!value->Editor)
            continue;
        fields.push_back({value->Editor->Caption, userFieldValue(*value, forDocument), true});
    }
    add("WINDOWS_NAME", inv.WindowsName);
    add("WINDOWS_SP", inv.WindowsSP);
    add("IP_ADDRESSES", inv.IPAddresses);
    add("MAC_ADDRESSES", inv.MACAddresses);
    add("TOTAL_SPACE", SpaceText(inv.GetDiskTotal()));
    add("FREE_SPACE", SpaceText(inv.GetDiskFree()));
    add("DISPLAY_SETTINGS", data.GetDisplaySettingsAsStr());
    return fields;
}

std::vector<THardwareRow> ComputerReportHardware(const TInventoryData &data)
{
    std::vector<THardwareRow> rows;
    // One row for every device class in table order, keyed by the upper-cased class key. A class
    // outside the computer report still gets a row with empty lines, so its placeholder is filled
    // with nothing.
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        TDeviceClass *c = DeviceClassUnit::DeviceClassAt(i);
        THardwareRow row{c->Key.toUpper(), c->Caption, QString()};
        if (c->InComputerReport)
            row.Lines = InventoryDataUnit::ReportedDevicesOf(*data.Inventory, c).join(kCrLf);
        rows.push_back(row);
    }
    return rows;
}

QStringList ComputerReportSoftware(const TInventoryData &data)
{
    // With the undesirable-only option, only programs judged bad are listed.
    const bool badOnly = InventoryConfigUnit::Options().UndesirableSWOnly;
    QStringList names;
    for (const TSoftwareRecord &s : data.Inventory->Software)
        if (!badOnly || InventoryConfigUnit::IsSoftwareBad(s.Name))
            names << s.Name;
    return names;
}

bool BuildComputerReport(const TInventoryData &data, const QString &templatePath, QString &text)
{
    Trace("IRU.BCRBuildComputerReport");
    if (!ReportTemplateUnit::ReadTemplate(templatePath, text))
        return false;
    for (const TReportField &f : ComputerReportFields(data, false))
        ReportTemplateUnit::SetField(text, f.Name, f.Value, f.Raw);
    for (const THardwareRow &row : ComputerReportHardware(data))
        ReportTemplateUnit::SetField(text, row.Key, row.Lines, false);

    const QString begin = QStringLiteral("<!--SOFTWARE_ITEM_BEGIN-->");
    const QString end = QStringLiteral("<!--SOFTWARE_ITEM_END-->");
    const qsizetype b = text.indexOf(begin);
    const qsizetype e = text.indexOf(end);
    // The block is expanded only when both markers are present and begin comes before end;
    // otherwise the markers stay in the text untouched. With the markers adjacent the item is
    // empty and the block vanishes.
    if (b >= 0 && e >= 0 && b < e) {
        const qsizetype from = b + begin.size();
        const QString item = e > from ? text.mid(from, e - from) : QString();
        QStringList copies;
        for (const QString &name : ComputerReportSoftware(data)) {
            QString copy = item;
            ReplaceAll(copy, QStringLiteral("%SOFTWARE_ITEM%"), HtmlValue(name));
            copies << copy;
        }
        // The markers themselves are dropped; the copies are joined by line breaks, and no
        // programs leaves nothing between left and mid.
        text = text.left(b) + copies.join(kCrLf) + text.mid(e + end.size());
    }
    return true;
}

// ------------------------------------------------------------------- entries

bool ShowReport(const QString &text)
{
    const QString file = GetReportFileName();
    // Written atomically as UTF-8. When there is no file name, the error names "Report.htm"
    // instead.
    if (file.isEmpty() || !SaveBytesAtomically(file, text.toUtf8())) {
        ShowInventoryError(Fmt(Msg(QStringLiteral("UnableToSave")), file.isEmpty() ? QStringLiteral("Report.htm") : file));
        return false;
    }
    if (InventoryConfigUnit::Options().OpenInWord) {
        QStringList args;
        const QString program = wordProcessorProgram(args, file);
        if (!program.isEmpty()) {
            // Returns as soon as the program is started; the report is not waited for.
            TExecuteThread::Create(program, args);
            return true;
        }
    }
    // Without the option, or without a word processor found, the saved file is opened by its own
    // association.
    TExecuteThread::Create(file, QStringList());
    return true;
}

void GenerateHardwareReport(TDeviceClass *deviceClass)
{
    Trace("IRU.GHRGenerateHardwareReport");
    QString text;
    if (BuildReport(true, deviceClass, true, false, text))
        ShowReport(text);
}

void GenerateSoftwareReport(bool withOwners, bool undesirableOnly)
{
    Trace("IRU.GSRGenerateSoftwareReport");
    QString text;
    if (BuildReport(false, nullptr, withOwners, undesirableOnly, text))
        ShowReport(text);
}

void GenerateMiscReport(int kind, const QString &reportName)
{
    Trace("IRU.GMRGenerateMiscReport");
    QString text;
    if (BuildMiscReport(kind, reportName, text))
        ShowReport(text);
}

bool GenerateComputerReport(TInventoryData &data, const QString &templatePath, bool useWord, QString &text,
                            bool noShow)
{
    Trace("IRU.GCRGenerateComputerReport");
    text.clear();
    const QString path = ExpandProgramPath(templatePath);
    // In the document path the text stays empty and noShow is ignored: the filled document is
    // always opened.
    if (useWord) {
        const QString file = OdfReportUnit::DocumentFileName();
        if (!OdfReportUnit::FillTemplate(path, file, data))
            return false;
        TExecuteThread::Create(file, QStringList());
        return true;
    }
    if (!BuildComputerReport(data, path, text))
        return false;
    // With noShow the report is only built, for the caller to use; nothing is saved or opened.
    if (!noShow)
        ShowReport(text);
    return true;
}

QStringList ComputerReportTemplates()
{
    // The templates of other pages; "Events" (the notification log's) and
    // "Sharewick" (the share watcher's) share the folder and are no computer
    // reports.
    static const QStringList listTemplates = {QStringLiteral("Report"), QStringLiteral("List"),
                                              QStringLiteral("Index"), QStringLiteral("Computers"),
                                              QStringLiteral("Events"), QStringLiteral("Sharewick")};
    QStringList names;
    const QDir dir(templatesFolder());
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files, QDir::Name)) {
        const QString suffix = fi.suffix().toLower();
        if (suffix != QLatin1String("htm") && suffix != QLatin1String("ott"))
            continue;
        // The base name is compared ignoring case, so "report.HTM" is excluded just like
        // "Report.htm".
        if (listTemplates.contains(fi.completeBaseName(), Qt::CaseInsensitive))
            continue;
        names << QStringLiteral("Templates/") + fi.fileName();
    }
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

bool IsDocumentTemplate(const QString &templatePath)
{
    // The suffix test ignores case, so ".OTT" marks a document template too.
    return templatePath.endsWith(QLatin1String(".ott"), Qt::CaseInsensitive);
}

} // namespace InventoryReportsUnit

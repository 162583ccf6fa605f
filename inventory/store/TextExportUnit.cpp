#include "TextExportUnit.h"
#include "DebugUnit.h"

#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryReportsUnit.h"
#include "LanguageUnit.h"
#include "MyFileUnit.h"
#include "MyStrUnit.h"
#include "ReportTemplateUnit.h"
#include "SysUnit.h"
#include "UiHost.h"
#include "WorkQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <vector>

using ReportTemplateUnit::ShowInventoryError;

namespace TextExportUnit {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString msg(const char *key) { return Msg(QLatin1String(key)); }

using InventoryReportsUnit::DateTimeText;
using InventoryReportsUnit::DepartmentOf;
using InventoryReportsUnit::SpaceText;

QString eventSign(quint8 type)
{
    switch (type) {
    case ietAdded: return QStringLiteral("+");
    case ietRemoved: return QStringLiteral("-");
    default: return QStringLiteral("*");
    }
}

// Folder + name, the folder taken as given ("/" added when missing).
QString inFolder(const QString &folder, const QString &name)
{
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1Char('\\')))
        f += QLatin1Char('/');
    return f + name;
}

// Templates bring their own line ends and values join lines with CR LF:
// a web page is written with CR LF throughout.
QString withCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += kCrLf;
        } else if (c == QLatin1Char('\n')) {
            out += kCrLf;
        } else {
            out += c;
        }
    }
    return out;
}

bool writeWholeFile(const QString &path, const QString &text)
{
    TMyFile file;
    if (file.Rewrite(path) && file.Write(text.toUtf8()) && file.Close())
        return true;
    ShowInventoryError(Fmt(msg("UnableToCreateFile"), DisplayFileName(path)));
    return false;
}

// A name of the user's (a journal) as a file name: separators and control
// characters become "_", and so do "." and "..".
QString plainFileName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        out = QStringLiteral("_");
    return out;
}

// A stored path a picker can start from: drive and share forms come from
// another system and would name a folder under the working folder here, so
// the picker starts in the home folder with the stored base name.
QString pickerStart(const QString &stored)
{
    const QString t = TrimFileName(stored);
    const bool foreign = (t.size() >= 2 && t.at(1) == QLatin1Char(':')) || t.startsWith(QLatin1String("\\\\"));
    if (!foreign)
        return ExpandProgramPath(t);
    return QDir::homePath() + QLatin1Char('/') + ExtractFileName2(t);
}

// The folder picker, started at the stored folder; the choice is stored
// (relative to the program folder when inside it).
bool askFolder(QString &stored, QString &folder)
{
    folder = pickerStart(stored);
    if (!BrowseForFolder(msg("SelectDirectoryForExport"), folder))
        return false;
    stored = MakeRelativeToProgramDir(folder);
    return true;
}

// ------------------------------------------------------------- text file

class TTextWriter {
public:
    QString Text;

    void Line(const QString &line) { Text += line + kCrLf; }
    void Add(const QString &caption, const QString &value, int level)
    {
        if (value.isEmpty())
            return;
        QString line(2 * level, QLatin1Char(' '));
        if (!caption.isEmpty())
            line += PadRight(caption + QLatin1Char(':'), level == 0 ? 23 : 11);
        Line(line + value);
    }
    void Lines(const QStringList &lines, int level)
    {
        for (const QString &l : lines)
            Add(QString(), l, level);
    }
    // The caption, then the value's lines one level deeper; nothing for a
    // value without lines.
    void Value(const TICPValue &value, int level)
    {
        QStringList lines;
        value.FillList(lines);
        if (lines.isEmpty() || !value.Editor)
            return;
        Add(QString(), value.Editor->Caption, level);
        Lines(lines, level + 1);
    }
    void Heading(const char *key)
    {
        Line(QString());
        Line(msg(key));
    }
};

void writeComputer(TTextWriter &w, TInventoryData &data)
{
    const TInventoryOptions &options = InventoryConfigUnit::Options();
    TInventory &inv = *data.Inventory;
    w.Line(QString(60, QLatin1Char('=')));
    w.Add(msg("TXTComputer"), data.HostName(), 0);
    w.Add(msg("TXTDepartment"), DepartmentOf(data.HostName()), 0);
    w.Add(msg("TXTUserName"), inv.UserName, 0);
    w.Add(msg("TXTIPAddresses"), inv.IPAddresses, 0);
    w.Add(msg("TXTMACAddresses"), inv.MACAddresses, 0);
    w.Add(msg("TXTWindowsName"), inv.WindowsName, 0);
    w.Add(msg("TXTWindowsSP"), inv.WindowsSP, 0);
    w.Add(msg("TXTDiskTotal"), SpaceText(inv.GetDiskTotal()), 0);
    w.Add(msg("TXTDiskFree"), SpaceText(inv.GetDiskFree()), 0);
    w.Add(msg("TXTGenerationDate"), data.GetUpdatingTimeToDisplay(), 0);

    w.Heading("TXTHardware");
    for (const auto &entry : InventoryDataUnit::ReportedDevices(inv)) {
        w.Add(QString(), entry.DeviceClass->Caption + QLatin1Char(':'), 1);
        w.Lines(entry.Devices, 2);
    }

    w.Heading("TXTSoftware");
    for (const TSoftwareRecord &s : inv.Software) {
        w.Add(QString(), s.Name, 1);
        w.Add(msg("TXTVersion"), s.Version, 2);
        w.Add(msg("TXTDeveloper"), s.Developer, 2);
        w.Add(msg("TXTHomePage"), s.HomePage, 2);
    }

    w.Heading("TXTHistory");
    const bool filtered = options.ForExportToTextFile;
    if (filtered)
        data.History.UpdateCanDisplay();
    for (const TInvEvents *collection : data.History) {
        if (filtered && !collection->CanDisplay)
            continue;
        w.Add(QString(), DateTimeText(collection->Time), 1);
        for (const TInvEvent *e : *collection)
            if (!filtered || e->CanDisplay)
                w.Add(QString(), eventSign(e->EventType) + QLatin1Char(' ') + e->GetCaption(), 2);
    }

    w.Heading("TXTAdditional");
    for (const TICPValue *v : data.ComputerValues)
        w.Value(*v, 1);

    w.Heading("TXTUsers");
    for (const TICPValues *user : data.Users) {
        w.Add(QString(), user->Name, 1);
        for (const TICPValue *v : *user)
            w.Value(*v, 2);
    }

    w.Heading("TXTJournals");
    for (const TICPEditors *journal : InventoryConfigUnit::Journals()) {
        w.Add(QString(), journal->Name, 1);
        for (const TICPValues *record : data.Records) {
            if (record->JournalID != journal->ID)
                continue;
            w.Add(QString(), record->Name, 2);
            for (const TICPValue *v : *record)
                w.Value(*v, 3);
        }
    }
    w.Line(QString());
}

// -------------------------------------------------------------- tab files

// A cell as spreadsheets and tab-separated readers take it: a value
// holding a double quote, a tab or a line end is put in double quotes with
// its own quotes doubled, so none of them is read as markup or a new cell.
QString cell(const QString &text)
{
    bool quote = false;
    for (const QChar c : text)
        if (c == QLatin1Char('"') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    if (!quote)
        return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Computers, users and journals end every cell with a tab; the other files
// only separate them.
QString tabLine(const QStringList &cells, bool tabAfterEach)
{
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0 && !tabAfterEach)
            line += QLatin1Char('\t');
        line += cell(cells.at(i));
        if (tabAfterEach)
            line += QLatin1Char('\t');
    }
    return line + kCrLf;
}

QStringList captions(const TICPEditors &editors)
{
    QStringList out;
    for (const TICPEditor *e : editors)
        out << e->Caption;
    return out;
}

QStringList valueLines(const TICPValues &values)
{
    QStringList out;
    for (const TICPValue *v : values)
        out << v->GetAsLine();
    return out;
}

class TTabExport {
public:
    explicit TTabExport(const QString &folder) : folder_(ExpandProgramDir(folder)) {}

    bool Run()
    {
        if (!QDir().mkpath(folder_)) {
            ShowInventoryError(Fmt(msg("UnableToForceDirectories"), DisplayFileName(folder_)));
            return false;
        }
        InventoryDataUnit::LoadInventoryDatas();
        if (!computers() || !hardware() || !software() || !history() || !users() || !journals())
            return false;
        ShowInfo(msg("ExportSuccessfully"));
        return true;
    }

private:
    // Asks once per export whether existing files may be replaced.
    bool mayWrite(const QString &path)
    {
        if (asked_ || !QFileInfo::exists(path))
            return true;
        asked_ = true;
        return AskYesNo(msg("FilesExists"));
    }

    bool writeFile(const QString &path, const QString &text) { return mayWrite(path) && writeWholeFile(path, text); }

    bool computers()
    {
        TICPEditors &fields = InventoryConfigUnit::ComputerParameters();
        QStringList head;
        for (const char *key : {"TXTComputer", "TXTDepartment", "TXTUserName", "TXTIPAddresses", "TXTMACAddresses",
                                "TXTWindowsName", "TXTWindowsSP", "TXTDiskTotal", "TXTDiskFree", "TXTProcessorCount",
                                "TXTProcessorSpeed", "TXTMemorySize", "TXTGenerationDate"})
            head << msg(key);
        QString text = tabLine(head + captions(fields), true);
        TDeviceClass *memoryClass = DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory"));
        for (TInventoryData *data : InventoryDataUnit::InventoryDatas()) {
            TInventory &inv = *data->Inventory;
            QString memory = QStringLiteral("0");
            if (const TDevicesOfDeviceClass *d = memoryClass ? inv.GetDevicesOfClass(memoryClass, false) : nullptr)
                if (!d->Devices.isEmpty())
                    memory = d->Devices.first().chopped(qMin<qsizetype>(3, d->Devices.first().size()));
            QStringList cells = {data->HostName(),
                                 DepartmentOf(data->HostName()),
                                 inv.UserName,
                                 inv.IPAddresses,
                                 inv.MACAddresses,
                                 inv.WindowsName,
                                 inv.WindowsSP,
                                 QString::number(inv.GetDiskTotal()),
                                 QString::number(inv.GetDiskFree()),
                                 QString::number(inv.HasProcessor ? inv.Count : 0),
                                 QString::number(inv.HasProcessor && inv.ShowSpeed ? inv.Speed : 0),
                                 memory,
                                 data->GetUpdatingTimeToDisplay()};
            text += tabLine(cells + valueLines(data->ComputerValues), true);
        }
        return writeFile(inFolder(folder_, QStringLiteral("Computers.txt")), text);
    }

    bool hardware()
    {
        QString text = tabLine({msg("TXTComputer"), msg("TXTCode"), msg("TXTType"), msg("TXTName")}, false);
        for (TInventoryData *data : InventoryDataUnit::InventoryDatas())
            for (const auto &entry : InventoryDataUnit::ReportedDevices(*data->Inventory)) {
                for (const QString &device : entry.Devices)
                    text += tabLine({data->HostName(), entry.DeviceClass->Key, entry.DeviceClass->Caption, device},
                                    false);
            }
        return writeFile(inFolder(folder_, QStringLiteral("Hardware.txt")), text);
    }

    bool software()
    {
        QString text = tabLine(
            {msg("TXTComputer"), msg("TXTName"), msg("TXTVersion"), msg("TXTDeveloper"), msg("TXTHomePage")}, false);
        for (TInventoryData *data : InventoryDataUnit::InventoryDatas())
            for (const TSoftwareRecord &s : data->Inventory->Software)
                text += tabLine({data->HostName(), s.Name, s.Version, s.Developer, s.HomePage}, false);
        return writeFile(inFolder(folder_, QStringLiteral("Software.txt")), text);
    }

    bool history()
    {
        const bool filtered = InventoryConfigUnit::Options().ForExportToTextFiles;
        QString text = tabLine({msg("TXTComputer"), msg("TXTTime"), msg("TXTType"), msg("TXTSource"), msg("TXTCode"),
                                msg("TXTType"), msg("TXTName")},
                               false);
        for (TInventoryData *data : InventoryDataUnit::InventoryDatas()) {
            if (filtered)
                data->History.UpdateCanDisplay();
            for (const TInvEvents *collection : data->History) {
                if (filtered && !collection->CanDisplay)
                    continue;
                for (const TInvEvent *e : *collection) {
                    if (filtered && !e->CanDisplay)
                        continue;
                    QString key, caption;
                    if (e->SourceType == istHardware)
                        if (const TDeviceClass *c = DeviceClassUnit::FindDeviceClassByKey(e->HardwareClass)) {
                            key = c->Key;
                            caption = c->Caption;
                        }
                    text += tabLine({data->HostName(), DateTimeText(collection->Time), eventSign(e->EventType),
                                     SourceTypeToStr(e->SourceType), key, caption, e->GetCaption()},
                                    false);
                }
            }
        }
        return writeFile(inFolder(folder_, QStringLiteral("History.txt")), text);
    }

    bool users()
    {
        QString text = tabLine(QStringList{msg("TXTComputer"), msg("TXTName")}
                                   + captions(InventoryConfigUnit::UserParameters()),
                               true);
        for (TInventoryData *data : InventoryDataUnit::InventoryDatas())
            for (const TICPValues *user : data->Users)
                text += tabLine(QStringList{data->HostName(), user->Name} + valueLines(*user), true);
        return writeFile(inFolder(folder_, QStringLiteral("Users.txt")), text);
    }

    bool journals()
    {
        const TJournals &journals = InventoryConfigUnit::Journals();
        if (journals.Count() == 0)
            return true;
        const QString sub = inFolder(folder_, QStringLiteral("Journals"));
        if (!QDir().mkpath(sub)) {
            ShowInventoryError(Fmt(msg("UnableToForceDirectories"), DisplayFileName(sub)));
            return false;
        }
        for (const TICPEditors *journal : journals) {
            QString text =
                tabLine(QStringList{msg("TXTComputer"), msg("TXTRecord")} + captions(*journal), true);
            for (TInventoryData *data : InventoryDataUnit::InventoryDatas())
                for (const TICPValues *record : data->Records)
                    if (record->JournalID == journal->ID)
                        text += tabLine(QStringList{data->HostName(), record->Name} + valueLines(*record), true);
            if (!writeFile(inFolder(sub, plainFileName(journal->Name) + QStringLiteral(".txt")), text))
                return false;
        }
        return true;
    }

    QString folder_;
    bool asked_ = false;
};

} // namespace

QString BuildTextExport()
{
    TTextWriter w;
    for (TInventoryData *data : InventoryDataUnit::InventoryDatas())
        writeComputer(w, *data);
    return w.Text;
}

bool ExportToTextFile()
{
    Trace("TEU.ETTFExportToTextFile");
    TInventoryOptions &options = InventoryConfigUnit::Options();
    QString file = pickerStart(options.TXTFile);
    if (!ExecuteSaveDialog(true, QString(), QFileInfo(file).absolutePath(), LanguageUnit::ToQtFilter(msg("TXTExportFilter")), file))
        return false;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".txt");
    options.TXTFile = MakeRelativeToProgramDir(file);
    InventoryDataUnit::LoadInventoryDatas();
    TMyFile out;
    if (!out.Rewrite(file) || !out.Write(BuildTextExport().toUtf8()) || !out.Close()) {
        ShowInventoryError(Fmt(msg("UnableToSave"), DisplayFileName(file)));
        return false;
    }
    ShowInfo(msg("ExportSuccessfully"));
    return true;
}

bool ExportToTabFiles(const QString &folder)
{
    Trace("TEU.ETTFExportToTabFiles");
    TTabExport exporter(folder);
    return exporter.Run();
}

bool RunTabExport()
{
    QString folder;
    return askFolder(InventoryConfigUnit::Options().Folder, folder) && ExportToTabFiles(folder);
}

namespace {

// The base name of a computer's page. The site's own pages keep their names
// whatever computers are called: a computer named after one of them ("Index",
// "Computers", in any letter case, as a web server may not tell them apart)
// gets one "_" more, and so does one named after such a page followed by
// "_" only, so two computers never share a page. Other names are their
// page's name.
QString computerPageName(const QString &hostName)
{
    QStringView stem(hostName);
    while (stem.endsWith(QLatin1Char('_')))
        stem.chop(1);
    for (const QLatin1String own : {QLatin1String("Index"), QLatin1String("Computers")}) {
        if (stem.compare(own, Qt::CaseInsensitive) == 0)
            return hostName + QLatin1Char('_');
    }
    return hostName;
}

// The index names each computer twice: as shown text and inside a link to its
// page. A host name holding "#", "?" or "%" must be percent-encoded in the
// link, or the browser cuts the file name there; the shown text keeps the name.
QString fillComputerItem(const QString &item, const QString &hostName)
{
    static const QString placeholder = QStringLiteral("%COMPUTER%");
    const QString shown = ReportTemplateUnit::HtmlValue(hostName);
    const QString linked = QString::fromLatin1(QUrl::toPercentEncoding(computerPageName(hostName)));
    QString result;
    qsizetype from = 0;
    for (qsizetype at = item.indexOf(placeholder); at >= 0; at = item.indexOf(placeholder, from)) {
        result += item.mid(from, at - from);
        // Inside an attribute value when an odd number of double quotes
        // stands between the last "=" and the placeholder.
        const qsizetype tagStart = item.lastIndexOf(QLatin1Char('<'), at);
        const qsizetype tagEnd = item.lastIndexOf(QLatin1Char('>'), at);
        bool inAttribute = false;
        if (tagStart > tagEnd) {
            const QStringView inTag = QStringView(item).mid(tagStart, at - tagStart);
            inAttribute = inTag.count(QLatin1Char('"')) % 2 == 1;
        }
        result += inAttribute ? linked : shown;
        from = at + placeholder.size();
    }
    result += item.mid(from);
    return result;
}

// Every stored computer's name, in the order of the list of computers
// (descending by the locale, as the store's sort by name leaves it): the
// store folder's files and the records in memory, whose files may still be
// on their way. Nothing is read for it.
QStringList storedHostNames()
{
    QStringList names;
    QSet<QString> seen;
    for (const TInventoryData *data : InventoryDataUnit::InventoryDatas()) {
        if (!seen.contains(data->HostName().toCaseFolded())) {
            seen.insert(data->HostName().toCaseFolded());
            names << data->HostName();
        }
    }
    QDir dir(InventoryDataUnit::InventoryFolder());
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setNameFilters({QStringLiteral("*.ini")});
    QStringList files = dir.entryList();
    // Of names that differ only in letter case the store reads the first.
    std::sort(files.begin(), files.end());
    for (const QString &file : files) {
        if (!file.endsWith(QLatin1String(".ini"), Qt::CaseSensitive))
            continue;
        const QString name = file.chopped(4);
        if (seen.contains(name.toCaseFolded()) || !InventoryDataUnit::IsPlainHostFileName(name))
            continue;
        seen.insert(name.toCaseFolded());
        names << name;
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) > 0; });
    return names;
}

} // namespace

bool ExportToWebSite(const QString &folder, bool withIndex, TInventoryData *record, bool pages)
{
    Trace("TEU.ETWSExportToWebSite");
    const QString dir = ExpandProgramDir(folder);
    // The list of computers needs their names only, and a page its own
    // record: the other records stay where they are, on disk or in memory.
    const QStringList names = withIndex || !record ? storedHostNames() : QStringList();
    if (withIndex) {
        QString index;
        if (!ReportTemplateUnit::ReadTemplate(ExpandProgramPath(QStringLiteral("Templates/Index.htm")), index))
            return false;
        ReportTemplateUnit::TTemplateParts parts;
        if (!ReportTemplateUnit::ParseTemplate(ExpandProgramPath(QStringLiteral("Templates/Computers.htm")), parts))
            return false;
        if (!writeWholeFile(inFolder(dir, QStringLiteral("Index.htm")), withCrLf(index)))
            return false;
        const TDepartments &departments = InventoryConfigUnit::Departments();
        const auto computerItem = [&](const QString &hostName) { return fillComputerItem(parts.SubItem, hostName); };
        QString page = parts.Header;
        for (const QString &name : names)
            if (!departments.FindByHostName(name))
                page += computerItem(name);
        for (const TDepartment *department : departments) {
            const QString name = ReportTemplateUnit::HtmlValue(department->Name);
            QString head = parts.ItemHead;
            ReplaceAll(head, QStringLiteral("%DEPARTMENT%"), name);
            page += head;
            for (const QString &name : names)
                if (departments.FindByHostName(name) == department)
                    page += computerItem(name);
            QString tail = parts.ItemTail;
            ReplaceAll(tail, QStringLiteral("%DEPARTMENT%"), name);
            page += tail;
        }
        page += parts.Footer;
        if (!writeWholeFile(inFolder(dir, QStringLiteral("Computers.htm")), withCrLf(page)))
            return false;
    }
    const QString pageTemplate = ExpandProgramPath(QStringLiteral("Templates/Computer.htm"));
    const auto writePage = [&](TInventoryData &data) {
        QString text;
        if (!InventoryReportsUnit::GenerateComputerReport(data, pageTemplate, false, text, true))
            return false;
        // A host name from a peer becomes a file name only when it is a
        // plain one: such a name cannot leave the folder.
        if (!InventoryDataUnit::IsPlainHostFileName(data.HostName())) {
            ShowInventoryError(Fmt(msg("UnableToCreateFile"), DisplayFileName(inFolder(dir, data.HostName()))));
            return false;
        }
        return writeWholeFile(inFolder(dir, computerPageName(data.HostName()) + QStringLiteral(".htm")),
                              withCrLf(text));
    };
    if (record)
        return writePage(*record);
    if (!pages)
        return true;
    // Every computer, one at a time: a store larger than memory is
    // written whole all the same.
    for (const QString &name : names) {
        InventoryDataUnit::LetRecordsGo();
        TInventoryData *data = InventoryDataUnit::InventoryDatas().FindByHostName(name);
        if (data && !writePage(*data))
            return false;
    }
    InventoryDataUnit::LetRecordsGo();
    return true;
}

namespace {

// Computer pages of received inventories, made and written in order on a
// thread of their own. Every message is made on the main thread beforehand.
class TPageWriter {
public:
    struct TPage {
        QString Path;
        InventoryReportsUnit::TComputerReportParts Parts;
        QString Failure;
    };

    void Post(TPage page)
    {
        const QString path = page.Path;
        TPage replaced;
        {
            std::lock_guard guard(lock_);
            // A page still waiting is replaced by the newer one of its
            // computer: a computer sending again and again keeps one page
            // waiting, not a growing queue of them.
            if (const auto same = waiting_.find(path); same != waiting_.end())
                replaced = std::exchange(same.value(), std::move(page));
            else
                waiting_.insert(path, std::move(page));
        }
        if (!replaced.Path.isEmpty()) {
            // A large page is no work for this thread to free.
            FreeLater(std::move(replaced));
            return;
        }
        worker_.Post([this, path] { write(path); });
    }

    // Writes what waits, then ends the thread.
    void Finish() { worker_.Close(); }

private:
    void write(const QString &path)
    {
        TPage page;
        {
            std::lock_guard guard(lock_);
            page = waiting_.take(path);
        }
        const QByteArray bytes = withCrLf(InventoryReportsUnit::AssembleComputerReport(page.Parts)).toUtf8();
        page.Parts = {};
        TMyFile file;
        if (!file.Rewrite(page.Path) || !file.Write(bytes) || !file.Close())
            AddError(page.Failure);
    }

    std::mutex lock_;
    // Pages waiting, by path.
    QHash<QString, TPage> waiting_;
    // Last: its thread ends before what it writes from goes.
    TWorker worker_;
};

TPageWriter &pageWriter()
{
    static TPageWriter writer;
    return writer;
}

} // namespace

void UpdateWebSite(const QString &folder, bool isNew, TInventoryData &record)
{
    const QString dir = ExpandProgramDir(folder);
    // A new computer joins the list: those pages name computers only.
    if (isNew && !ExportToWebSite(folder, true, nullptr, false))
        return;
    if (!InventoryDataUnit::IsPlainHostFileName(record.HostName())) {
        AddError(Fmt(msg("UnableToCreateFile"), DisplayFileName(inFolder(dir, record.HostName()))));
        return;
    }
    TPageWriter::TPage page;
    if (!InventoryReportsUnit::GatherComputerReport(record, ExpandProgramPath(QStringLiteral("Templates/Computer.htm")),
                                                    page.Parts))
        return;
    page.Path = inFolder(dir, computerPageName(record.HostName()) + QStringLiteral(".htm"));
    page.Failure = Fmt(msg("UnableToCreateFile"), DisplayFileName(page.Path));
    pageWriter().Post(std::move(page));
}

void FinishWebSiteWrites()
{
    pageWriter().Finish();
}

bool RunWebExport()
{
    QString folder;
    if (!askFolder(InventoryConfigUnit::Options().WebFolder, folder))
        return false;
    PleaseWait(true);
    const bool ok = ExportToWebSite(folder, true, nullptr);
    PleaseWait(false);
    if (ok)
        OpenURL(inFolder(ExpandProgramDir(folder), QStringLiteral("Index.htm")), true);
    return ok;
}

} // namespace TextExportUnit

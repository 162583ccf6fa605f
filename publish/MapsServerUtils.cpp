/*
 * Keeps the maps-server settings and turns a local map's path into the path of its master copy. It
 * also rewrites the lock entries in a map's "MapInfo" section and reads them back. `ApplyChoice`,
 * `LoadConfig` and `SaveConfig` change or persist the single `g_settings` record that `Settings()`
 * hands out. `ApplyChoice` also raises a switched-on flag, which `TakeSwitchedOn` reads once. The
 * rest are helpers used around a check, lock, upload or update: path mapping, lock text,
 * two-second file-time comparison, error text and backup folder names.
 */
#include "MapsServerUtils.h"

#include "Config.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MapsUnit.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "SysUnit.h"
#include "TextCodecUnit.h"
#include "UiHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

namespace {

// Name of the settings section; the `kMapInfo` to `kIP` names below are the section and entries
// inside map text.
const QString kSection = QStringLiteral("MapsServer");
const QString kMapInfo = QStringLiteral("MapInfo");
const QString kLocked = QStringLiteral("Locked");
const QString kComputer = QStringLiteral("Computer");
const QString kUser = QStringLiteral("User");
const QString kIP = QStringLiteral("IP");
// Every line that `editMapInfo` writes ends with CR LF.
const QString kLineEnd = QStringLiteral("\r\n");

// One settings record, shared by `Settings()`, `ApplyChoice`, `LoadConfig` and `SaveConfig`.
MapsServer::TMapsServerSettings g_settings;
// A choice switched a server on and the current map has not yet looked for
// its master.
bool g_switchedOn = false;

// The text's lines, each with its own line end (the last may have none).
QStringList splitLines(const QString &text)
{
    // Each piece keeps its own "\n", so joining the pieces gives back the text exactly; for
    // example "a\r\nb" becomes "a\r\n" and "b".
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) {
            lines << text.mid(start, i - start + 1);
            start = i + 1;
        }
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// How the settings reader takes the line: a section header, an entry, or
// nothing (kind stays unset).
bool classify(const QString &line, TIniLine::TKind &kind, QString &name)
{
    TIniLineReader reader(line);
    TIniLine l;
    if (!reader.Next(l))
        return false;
    kind = l.Kind;
    name = l.Name.toString();
    return true;
}

// Deletes the entries named in drop from the "MapInfo" section and appends
// the given lines at the section's end (creating the section for them).
QByteArray editMapInfo(const QByteArray &bytes, const QStringList &drop, const QStringList &append)
{
    QStringList lines = splitLines(TextCodecUnit::DecodeText(bytes));
    // `begin` becomes the index of the "[MapInfo]" header; `end` becomes the index of the next
    // section header, or the line count when none follows.
    qsizetype begin = -1;
    qsizetype end = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        TIniLine::TKind kind;
        QString name;
        if (!classify(lines[i], kind, name) || kind != TIniLine::TKind::Section)
            continue;
        // Once the section is found, the first later header ends it, whatever its name.
        if (begin >= 0) {
            end = i;
            break;
        }
        if (SameIniName(name, kMapInfo))
            begin = i;
    }
    // With no "MapInfo" section there is nothing to drop; without lines to add, the bytes come
    // back untouched and are not re-encoded.
    if (begin < 0) {
        if (append.isEmpty())
            return bytes;
        // A new header goes at the end of the text, so the section is that header alone and `end`
        // points just past it.
        begin = end = lines.size();
        lines << QLatin1Char('[') + kMapInfo + QLatin1Char(']') + kLineEnd;
        ++end;
    }
    // Walks backwards so that `removeAt` never shifts a line still to be visited, and stops above
    // the header; each removal shrinks `end` so the additions still land at the section's end.
    for (qsizetype i = end - 1; i > begin; --i) {
        TIniLine::TKind kind;
        QString name;
        if (!classify(lines[i], kind, name) || kind != TIniLine::TKind::Entry)
            continue;
        for (const QString &key : drop) {
            if (SameIniName(name, key)) {
                lines.removeAt(i);
                --end;
                break;
            }
        }
    }
    if (!append.isEmpty()) {
        // `end - 1` is at least the header's index, so the line exists; a last line without "\n"
        // (such as "X=1" at the very end of the text) gets one, so the first addition does not
        // join it.
        QString &last = lines[end - 1];
        if (!last.endsWith(QLatin1Char('\n')))
            last += kLineEnd;
        QStringList added;
        for (const QString &line : append)
            added << QLatin1Char(' ') + line + kLineEnd;
        for (qsizetype i = 0; i < added.size(); ++i)
            lines.insert(end + i, added[i]);
    }
    // Changed text is always written back as UTF-8.
    return lines.join(QString()).toUtf8();
}

// Values go on one line of settings text, as the writer keeps them.
QString oneLine(QString value)
{
    // A value with line breaks, such as "a\nB=1", could otherwise start an extra entry in the map
    // text.
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

} // namespace

namespace MapsServer {

TMapsServerSettings &Settings()
{
    return g_settings;
}

QString TypeText(TServerType type)
{
    switch (type) {
    case TServerType::Update:
        return QStringLiteral("Update");
    case TServerType::Upload:
        return QStringLiteral("Upload");
    case TServerType::None:
        break;
    }
    return QStringLiteral("None");
}

bool ApplyChoice(const TServerChoice &choice)
{
    TMapsServerSettings &server = g_settings;
    const bool wasOn = server.Type != TServerType::None;
    // Upload needs Update as well; Upload chosen without Update gives None.
    server.Type = choice.Update && choice.Upload ? TServerType::Upload
                  : choice.Update                ? TServerType::Update
                                                 : TServerType::None;
    server.Update = choice.UpdateFolder.trimmed();
    server.Confirm = choice.Confirm;
    // With `SameFolder`, the upload location is the already trimmed update location.
    server.Upload = choice.SameFolder ? server.Update : choice.UploadFolder.trimmed();
    const bool switchedOn = !wasOn && server.Type != TServerType::None;
    // Switched off again before the settings were stored: nothing to look for.
    g_switchedOn = switchedOn || (g_switchedOn && server.Type != TServerType::None);
    // True only when the type goes from None to on.
    return switchedOn;
}

bool TakeSwitchedOn()
{
    // Reads and clears the flag, so only one caller acts on a switch-on.
    return std::exchange(g_switchedOn, false);
}

void LoadConfig(TMyIniFile &ini)
{
    // Resets to the defaults first, so a missing section or an unknown "Type" leaves the record's
    // default type.
    g_settings = TMapsServerSettings();
    g_switchedOn = false;
    if (ini.OpenSection(kSection)) {
        const QString type = ini.ReadString(QStringLiteral("Type"), QString()).trimmed();
        // Matches "Update" or "Upload" in any letter case; any other text changes nothing.
        for (TServerType t : {TServerType::Update, TServerType::Upload}) {
            if (type.compare(TypeText(t), Qt::CaseInsensitive) == 0)
                g_settings.Type = t;
        }
        g_settings.Update = ini.ReadFileName(QStringLiteral("Update"), kDefaultUpdate);
        g_settings.Upload = ini.ReadFileName(QStringLiteral("Upload"), kDefaultUpload);
        g_settings.Confirm = ini.ReadBool(QStringLiteral("Confirm"), true);
    }
    // Shared maps open for viewing; editing starts with the edit lock.
    if (g_settings.Type != TServerType::None)
        Config::Values().EditMode = false;
}

void SaveConfig(TMyIniFile &ini)
{
    ini.AddSection(kSection);
    ini.WriteString(QStringLiteral("Type"), TypeText(g_settings.Type));
    ini.WriteFileName(QStringLiteral("Update"), g_settings.Update);
    ini.WriteFileName(QStringLiteral("Upload"), g_settings.Upload);
    ini.WriteBoolDef(QStringLiteral("Confirm"), g_settings.Confirm, true);
}

} // namespace MapsServer

namespace MapsServerUtils {

bool GetLocalAndRemoteMap(const TMapsServerSettings &settings, const QString &fileName, QString &local,
                          QString &remote, bool forUpdate, QString &name)
{
    // Works only with a server set and a local, non-FTP map name.
    if (settings.Type == MapsServer::TServerType::None || fileName.isEmpty() || IsFTPPath(fileName))
        return false;
    // Relative to the program folder with "\" when inside it.
    const QString relative = MapsUnit::MapFileName(ExpandProgramPath(fileName));
    // The first separator must follow "maps" exactly at index 4. "Maps\City.map" passes;
    // "Other\City.map" does not, and "Maps\Sub\City.map" fails on the check below.
    const qsizetype sep = relative.indexOf(QRegularExpression(QStringLiteral("[\\\\/]")));
    if (sep != 4 || relative.left(4).compare(QStringLiteral("maps"), Qt::CaseInsensitive) != 0)
        return false;
    const QString rest = relative.mid(5);
    if (!rest.endsWith(QStringLiteral(".map"), Qt::CaseInsensitive) || rest.contains(QLatin1Char('\\')) ||
        rest.contains(QLatin1Char('/')))
        return false;
    // Strips ".map": "City.map" gives "City", and a bare ".map" gives an empty name, which is
    // rejected.
    name = rest.left(rest.size() - 4);
    if (name.isEmpty())
        return false;
    local = ExpandProgramPath(fileName);
    QString location = forUpdate ? settings.Update : settings.Upload;
    if (IsFTPPath(location)) {
        while (location.endsWith(QLatin1Char('/')))
            location.chop(1);
        remote = location + QLatin1Char('/') + name + QStringLiteral(".map");
    } else {
        // A folder location is taken relative to the program folder and joined with the map's file
        // name.
        remote = QDir(ExpandProgramPath(location)).filePath(name + QStringLiteral(".map"));
    }
    return true;
}

QByteArray AddModifierInfo(const QByteArray &text, const TEditor &editor)
{
    return editMapInfo(text, {kLocked, kComputer, kUser, kIP},
                       {kLocked + QStringLiteral("=1"), kComputer + QLatin1Char('=') + oneLine(editor.Computer),
                        kUser + QLatin1Char('=') + oneLine(editor.User), kIP + QLatin1Char('=') + oneLine(editor.IP)});
}

QByteArray RemoveModifierInfo(const QByteArray &text)
{
    return editMapInfo(text, {kLocked, kComputer, kUser, kIP}, {});
}

QByteArray Unlock(const QByteArray &text)
{
    return editMapInfo(text, {kLocked}, {kLocked + QStringLiteral("=0")});
}

TLockInfo ReadLockInfo(const QByteArray &text)
{
    TMyIniFile ini(QString{});
    ini.LoadFromText(TextCodecUnit::DecodeText(text));
    TLockInfo info;
    if (!ini.OpenSection(kMapInfo))
        return info;
    info.Locked = ini.ReadBool(kLocked, false);
    info.Computer = ini.ReadString(kComputer, QString());
    info.User = ini.ReadString(kUser, QString());
    info.IP = ini.ReadString(kIP, QString());
    return info;
}

bool IsLockedByOther(const TLockInfo &lock, const TEditor &self, bool onlyOtherComputer)
{
    // An unlocked map never blocks. Without `onlyOtherComputer`, any lock counts, even one this
    // user set.
    if (!lock.Locked)
        return false;
    // On a host shared by several users the same computer is not the same
    // person: only the same user on it takes the lock over.
    if (onlyOtherComputer && lock.Computer.compare(self.Computer, Qt::CaseInsensitive) == 0 &&
        lock.User == self.User)
        return false;
    return true;
}

QString AlreadyLockedReason(const TLockInfo &lock)
{
    return Fmt(Msg(QStringLiteral("MSAlreadyLocked")), lock.User, lock.Computer, lock.IP);
}

bool FilesTimesAreEqual(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const QDateTime la = a.toLocalTime();
    const QDateTime lb = b.toLocalTime();
    // Compares local times with whole dates, hours and minutes, and seconds in two-second steps: 4
    // and 5 seconds count as equal (4/2 = 5/2 = 2), while 5 and 6 do not. An invalid time is never
    // equal.
    return la.date() == lb.date() && la.time().hour() == lb.time().hour() &&
           la.time().minute() == lb.time().minute() && la.time().second() / 2 == lb.time().second() / 2;
}

QDateTime LocalFileTime(const QString &fileName)
{
    const QFileInfo info(fileName);
    // A missing file gives an invalid time, which `FilesTimesAreEqual` treats as different.
    if (!info.exists())
        return {};
    return info.lastModified().toUTC();
}

bool SetFileTime(const QString &fileName, const QDateTime &time)
{
    QFile file(fileName);
    // Fails on an invalid time; `ExistingOnly` keeps the call from creating the file.
    return time.isValid() && file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) &&
           file.setFileTime(time, QFileDevice::FileModificationTime);
}

QString MapsServerErrorText(int kind, const QString &reason, const QString &file)
{
    static const char *const keys[] = {"MSCheckError", "MSUpdateError", "MSLockError", "MSUploadError",
                                       "MSUnlockError"};
    // `kind` is clamped to 0..4, so a value out of range uses the first or last message.
    const char *key = keys[qBound(0, kind, 4)];
    QString text = Msg(QLatin1String(key)) + QLatin1Char('!') + kLineEnd + kLineEnd + Msg(QStringLiteral("Reason")) +
                   QStringLiteral(": ") + reason;
    // A full stop follows only a single-line reason.
    if (!reason.contains(QLatin1Char('\n')) && !reason.contains(QLatin1Char('\r')))
        text += QLatin1Char('.');
    text += kLineEnd + kLineEnd + Msg(QStringLiteral("File")) + QStringLiteral(": '") + DisplayFileName(file) +
            QStringLiteral("'.");
    return text;
}

void MapsServerError(int kind, const QString &reason, const QString &file)
{
    // Ends the host's wait state before the error dialog shows.
    UiHost().EndWait();
    ShowError(MapsServerErrorText(kind, reason, file));
}

QString BackupFolder(const QDateTime &now)
{
    QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Colons, dashes and spaces become underscores, so each folder is named in the pattern
    // "yyyy_MM_dd_HH_mm_ss" and holds no ':'.
    for (QChar c : {QLatin1Char(':'), QLatin1Char('-'), QLatin1Char(' ')})
        stamp.replace(c, QLatin1Char('_'));
    return ExpandProgramPath(QStringLiteral("Maps/Backup/")) + stamp;
}

} // namespace MapsServerUtils

/*
 * Keeps the watcher's settings in file-scope globals and moves them to and from an INI file
 * through key tables. Each table entry pairs a key either with a member or with a read/write
 * function pair, so reading and writing walk the same list in the same order. Init renames files
 * of older names, resets to defaults, then reads the file if there is one. SaveSharewickConfig and
 * SaveToText build a whole new file from the globals. A file that exists but fails to load sets
 * g_unreadable, which blocks every save until resetAll clears it again.
 */
#include "SharewickOptionsUnit.h"
#include "DebugUnit.h"

#include "DNSUnit.h"
#include "IniKeyTable.h"
#include "MainThread.h"
#include "SettingsNotice.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "SharewickAPIUnit.h"
#include "SysUnit.h"

#include <QFile>
#include <QFileInfo>

namespace {

using IniKeyTable::TKey;
using IniKeyTable::TOwnKey;

TSharewickOptions g_options;
TOwnedList<TKick> g_kicks;
TFormPlacement g_placement;
int g_cfgPage = 0;
// resetAll repeats this 217; the two defaults must stay equal or a reset would give a different
// width than a fresh start.
int g_panelWidth = 217;
// The file was there but could not be read: it is never written over.
bool g_unreadable = false;

void readSound(const TMyIniFile &ini, const QString &key, TSharewickOptions &o)
{
    // The current value is the default, so a missing key keeps whatever resetAll set.
    o.SoundFileName = ini.ReadString(key, o.SoundFileName);
}
void writeSound(TMyIniFile &ini, const QString &key, const TSharewickOptions &o)
{
    ini.WriteString(key, MakeRelativeToProgramDir(o.SoundFileName));
}
void readRate(const TMyIniFile &ini, const QString &key, TSharewickOptions &o)
{
    // The default is the current rate as text, so a missing key round-trips unchanged, e.g. 1500
    // -> "1.5" -> 1500; a bad stored text goes through StrToRefreshRate's rules.
    o.RefreshRate = SharewickOptionsUnit::StrToRefreshRate(
        ini.ReadString(key, SharewickOptionsUnit::RefreshRateToStr(o.RefreshRate)));
}
void writeRate(TMyIniFile &ini, const QString &key, const TSharewickOptions &o)
{
    ini.WriteString(key, SharewickOptionsUnit::RefreshRateToStr(o.RefreshRate));
}
void readApps(const TMyIniFile &ini, const QString &key, TSharewickOptions &o)
{
    QStringList list;
    // Replaced only when ReadStrings reports success; otherwise the list already held stays.
    if (ini.ReadStrings(key, list))
        o.AppList = list;
}
void writeApps(TMyIniFile &ini, const QString &key, const TSharewickOptions &o)
{
    ini.WriteStrings(key, o.AppList);
}

// Read and written in this order.
const TKey<TSharewickOptions> g_optionKeys[] = {
    {"IsWhiteList", &TSharewickOptions::IsWhiteList},
    {"Popup", &TSharewickOptions::Popup},
    {"Balloon", &TSharewickOptions::Balloon},
    {"SoundFileName", TOwnKey<TSharewickOptions>{readSound, writeSound}},
    {"KickStatus", &TSharewickOptions::KickStatus},
    {"RefreshRate", TOwnKey<TSharewickOptions>{readRate, writeRate}},
    {"ConnectionsToRemember", &TSharewickOptions::ConnectionsToRemember},
    {"FilesToRemember", &TSharewickOptions::FilesToRemember},
    {"PlaySound", &TSharewickOptions::PlaySound},
    {"SoundOnConnection", &TSharewickOptions::SoundOnConnection},
    {"SoundOnFirstShareOpened", &TSharewickOptions::SoundOnFirstShareOpened},
    {"SoundOnAnyShareOpened", &TSharewickOptions::SoundOnAnyShareOpened},
    {"SoundOnFirstFileOpened", &TSharewickOptions::SoundOnFirstFileOpened},
    {"SoundOnAnyFileOpened", &TSharewickOptions::SoundOnAnyFileOpened},
    {"AccordingToKicklick", &TSharewickOptions::AccordingToKicklick},
    {"HotKey", &TSharewickOptions::HotKey},
    {"Remote", &TSharewickOptions::Remote},
    {"RemoteComputer", &TSharewickOptions::RemoteComputer},
    {"OpenReportsInWord", &TSharewickOptions::OpenReportsInWord},
    {"KickAllWhileExecutedApp", &TSharewickOptions::KickAllWhileExecutedApp},
    {"AppList", TOwnKey<TSharewickOptions>{readApps, writeApps}},
    {"RememberWithFilesOnly", &TSharewickOptions::RememberWithFilesOnly},
};

// loadIni sets Use false before reading these, so a section without a Use key is not in force,
// although a new TKick defaults it to true.
const TKey<TKick> g_kickKeys[] = {
    {"Use", &TKick::Use},
    {"AnyComputer", &TKick::AnyComputer},
    {"Computer", &TKick::Computer},
    {"AnyUser", &TKick::AnyUser},
    {"User", &TKick::User},
};

// Sections are numbered from 0 and read until the first missing number, so a file with Kick0 and
// Kick2 but no Kick1 loads only Kick0.
QString kickSection(int n) { return QStringLiteral("Kick") + QString::number(n); }

void loadIni(TMyIniFile &ini)
{
    if (ini.OpenSection(QStringLiteral("Options"))) {
        IniKeyTable::ReadKeys(ini, g_optionKeys, g_options);
        // Runs only when the Options section exists, so the server binding follows the file as
        // soon as it is read.
        SharewickOptionsUnit::SetRemoteComputer(g_options.Remote, g_options.RemoteComputer);
    }
    if (ini.OpenSection(QStringLiteral("WinPos"))) {
        g_placement.Load(ini);
        g_cfgPage = ini.ReadInteger(QStringLiteral("CfgPage"), g_cfgPage);
        g_panelWidth = ini.ReadInteger(QStringLiteral("PanelWidth"), g_panelWidth);
    }
    // Each found section adds one entry in file order; the list is not cleared here, which is why
    // both callers run resetAll first.
    for (int n = 0; ini.OpenSection(kickSection(n)); ++n) {
        auto kick = std::make_unique<TKick>();
        // An entry without "Use" is not in force.
        kick->Use = false;
        IniKeyTable::ReadKeys(ini, g_kickKeys, *kick);
        g_kicks.Add(std::move(kick));
    }
}

void fillIni(TMyIniFile &ini)
{
    // Sections are written Options, WinPos, then kicks. The kicks are renumbered from 0 in list
    // order, so the file written is always gapless, as loadIni requires.
    IniKeyTable::WriteSection(ini, "Options", g_optionKeys, g_options);
    ini.AddSection(QStringLiteral("WinPos"));
    g_placement.Save(ini);
    ini.WriteInteger(QStringLiteral("CfgPage"), g_cfgPage);
    ini.WriteInteger(QStringLiteral("PanelWidth"), g_panelWidth);
    int n = 0;
    for (const TKick *kick : g_kicks)
        IniKeyTable::WriteSection(ini, kickSection(n++).toLatin1().constData(), g_kickKeys, *kick);
}

void resetAll()
{
    g_options = TSharewickOptions();
    g_kicks.Clear();
    g_placement.Reset();
    g_cfgPage = 0;
    g_panelWidth = 217;
    // Clearing the flag lets saves write again after LoadFromText replaces what was held.
    g_unreadable = false;
}

// A file of an older version takes the new name when the new one is missing.
void renameOld(const QString &oldName, const QString &newName)
{
    const QString from = ExpandProgramPath(oldName);
    const QString to = ExpandProgramPath(newName);
    // An existing file under the new name is never replaced; if the rename fails, the old name is
    // left as it is.
    if (QFileInfo::exists(from) && !QFileInfo::exists(to))
        QFile::rename(from, to);
}

} // namespace

bool TKick::Compare(const QString &computer, const QString &user, bool onlyUsed) const
{
    // The checks run in a fixed order: disabled entries (when onlyUsed), then the user mask, then
    // the computer. For the computer it tries any-computer, then the mask, and last the name-cache
    // comparison.
    if (onlyUsed && !Use)
        return false;
    if (!AnyUser && !MatchesFilterIgnoreCase(user, User))
        return false;
    if (AnyComputer)
        return true;
    if (MatchesFilterIgnoreCase(computer, Computer))
        return true;
    return DNSUnit::Compare(Computer, computer);
}

namespace SharewickOptionsUnit {

TSharewickOptions &Options() { return g_options; }
TOwnedList<TKick> &Kicks() { return g_kicks; }
TFormPlacement &Placement() { return g_placement; }
int &CfgPage() { return g_cfgPage; }
int &PanelWidth() { return g_panelWidth; }

QString ConfigFileName() { return ExpandProgramPath(QStringLiteral("Sharewick.ini")); }

void Init()
{
    Trace("SOU.IInit");
    AssertMainThread();
    renameOld(QStringLiteral("Connections.log"), QStringLiteral("Sharewick.log"));
    renameOld(QStringLiteral("Connections.ini"), QStringLiteral("Sharewick.ini"));
    resetAll();
    TMyIniFile ini(ConfigFileName());
    // With no file, the defaults from resetAll stand and the flag stays false, so the first save
    // creates the file.
    if (!QFileInfo::exists(ini.FileName))
        return;
    if (ini.Load())
        loadIni(ini);
    else
        g_unreadable = true;
}

void Destroy()
{
    Trace("SOU.DDestroy");
    // The save comes before the clearing so the kick and application lists are still in the file.
    SaveSharewickConfig();
    g_kicks.Clear();
    g_options.AppList.clear();
}

bool SaveSharewickConfig()
{
    AssertMainThread();
    bool saved = false;
    // A blocked save still reaches the notice below and returns false.
    if (!g_unreadable) {
        TMyIniFile ini(ConfigFileName());
        fillIni(ini);
        saved = ini.Save(true);
    }
    // Whoever follows the settings hears of every save, whoever made it.
    SettingsNotice::Changed().Publish(TSettingsFile::ShareWatch);
    return saved;
}

QString SaveToText()
{
    // Uses the same fillIni as a save but never touches the disk, and ignores the unreadable flag.
    TMyIniFile ini(ConfigFileName());
    fillIni(ini);
    return ini.SaveToText();
}

void LoadFromText(const QString &text)
{
    // The reset first means keys missing from the text fall back to defaults, and the old kick
    // list goes.
    resetAll();
    TMyIniFile ini(ConfigFileName());
    ini.LoadFromText(text);
    loadIni(ini);
}

QString RefreshRateToStr(int rate)
{
    // Hundredths are dropped: 1550 -> "1.5", 250 -> "0.2".
    return QString::number(rate / 1000) + QLatin1Char('.') + QString::number((rate % 1000) / 100);
}

int StrToRefreshRate(const QString &text)
{
    // A part that does not parse as an integer takes the given default.
    const auto number = [](const QString &part, int def) {
        bool ok = false;
        const int v = part.toInt(&ok);
        return ok ? v : def;
    };
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    qint64 rate = 0;
    // Worked cases: "2.5" -> 2*1000 + 5*100 = 2500; ".5" has an empty left part, which counts as
    // 1, giving 1500; "abc" -> 1000.
    if (dot >= 0)
        rate = qint64(number(text.left(dot), 1)) * 1000 + qint64(number(text.mid(dot + 1), 0)) * 100;
    else
        rate = qint64(number(text, 1)) * 1000;
    // Computed in 64 bits so a large number of seconds cannot overflow before the clamp; "0" gives
    // 0, which is raised to MinRefreshRate.
    return static_cast<int>(qBound(qint64(MinRefreshRate), rate, qint64(INT_MAX)));
}

void SetRemoteComputer(bool remote, const QString &computer)
{
    SharewickAPIUnit::SetRemoteComputerForAPI(remote, computer);
}

QString WatcherCaption()
{
    // The remote computer's name is shown in brackets only while Remote is set.
    if (g_options.Remote)
        return QStringLiteral("Tarnwell Sharewick [") + g_options.RemoteComputer + QLatin1Char(']');
    return QStringLiteral("Tarnwell Sharewick");
}

} // namespace SharewickOptionsUnit

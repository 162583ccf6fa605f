// Developer tool for round trips of the program's files, headless:
//   quorvel-files roundtrip ini IN OUT --home DIR [--now "YYYY-MM-DD hh:mm:ss"]
//     loads a main settings file as the program would from that program
//     folder and saves it to OUT;
//   quorvel-files roundtrip map IN OUT --home DIR --now "YYYY-MM-DD hh:mm:ss"
//     loads one map file as the program would from that program folder and
//     saves it to OUT (the clock fixes the modification time written);
//   quorvel-files roundtrip status IN OUT --home DIR
//     loads a "Status.dat" with every map named in it that exists, opened
//     from that program folder, and writes it to OUT;
//   quorvel-files fresh --home DIR
//     writes the "Quorvel.ini" a fresh install saves into DIR.
//   quorvel-files --help
//     prints the usage.
// Exit status: 0 done, 1 the file could not be read or written, 2 usage.
#include "ClockUnit.h"
#include "Config.h"
#include "ErrorsUnit.h"
#include "LanguageUnit.h"
#include "MapsServer.h"
#include "MapsUnit.h"
#include "MyIniFileUnit.h"
#include "StatusUnit.h"
#include "SysUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

const char kUsage[] =
    "usage: quorvel-files roundtrip ini IN OUT --home DIR [--now \"YYYY-MM-DD hh:mm:ss\"]\n"
    "       quorvel-files roundtrip map IN OUT --home DIR --now \"YYYY-MM-DD hh:mm:ss\"\n"
    "       quorvel-files roundtrip status IN OUT --home DIR\n"
    "       quorvel-files fresh --home DIR\n"
    "       quorvel-files --help\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

void fail(const QString &text)
{
    std::fprintf(stderr, "quorvel-files: %s\n", qPrintable(text));
}

int finish(bool ok)
{
    for (const QString &e : ErrorList())
        fail(e);
    return ok ? 0 : 1;
}

bool roundTripMap(const QString &in, const QString &out)
{
    TMap map;
    map.Load(in, true);
    if (map.LoadFailed)
        return false;
    if (!map.SaveAs(out)) {
        fail(map.LastError);
        return false;
    }
    return true;
}

bool roundTripStatus(const QString &in, const QString &out)
{
    if (!MapsUnit::LoadStatus(in)) {
        fail(MapsUnit::LastStatus()->File().ErrorText());
        return false;
    }
    MapsUnit::LastStatus()->File().OnError = [](const QString &text) { fail(text); };
    // The maps the program would have open: those named here that exist.
    // A map missing from the folder would get an empty section; left
    // closed, its section stays as it was.
    QStringList names;
    for (const auto &section : MapsUnit::LastStatus()->File().Sections())
        names.append(section->Name);
    for (const QString &name : names) {
        if (IsFTPPath(name) || !QFileInfo::exists(ExpandProgramPath(name)))
            continue;
        bool isNew = false;
        MapsUnit::Maps().GetMap(name, isNew, true);
    }
    MapsUnit::LastStatus()->File().FileName = out;
    const bool ok = MapsUnit::SSaveStatus();
    MapsUnit::Maps().FreeAndClear();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // Options first, so that the positional arguments are what remains.
    std::optional<QString> home;
    std::optional<QString> now;
    for (int i = 0; i < args.size();) {
        const QString &a = args[i];
        if ((a == QLatin1String("--home") || a == QLatin1String("--now")) && i + 1 < args.size()) {
            (a == QLatin1String("--home") ? home : now) = args[i + 1];
            args.remove(i, 2);
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            ++i;
        }
    }
    if (!home || !QFileInfo(*home).isDir()) {
        if (home)
            fail(QStringLiteral("no such folder: ") + *home);
        return usage();
    }
    SetProgramFolder(*home);
    // Default names of new records come from the built-in English texts.
    LanguageUnit::Init();
    // The settings file holds the maps-server section, as the program writes it.
    MapsServer::InstallSettingsHandler();

    TFixedClock clock;
    if (now) {
        clock.Time = QDateTime::fromString(*now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!clock.Time.isValid()) {
            fail(QStringLiteral("bad time: ") + *now);
            return usage();
        }
        SetClock(&clock);
    }

    const bool roundTrip = args.size() == 4 && args[0] == QLatin1String("roundtrip");
    if (roundTrip) {
        // Names on the command line are the caller's, relative to where it runs.
        for (int i : {2, 3})
            if (!IsFTPPath(args[i]))
                args[i] = QFileInfo(args[i]).absoluteFilePath();
    }
    if (roundTrip && args[1] == QLatin1String("ini")) {
        TMyIniFile in(args[2]);
        if (!in.Load()) {
            fail(in.LoadState() == TMyIniFile::TLoadState::Missing ? QStringLiteral("no such file: ") + args[2]
                                                                   : in.ErrorText());
            return 1;
        }
        Config::LoadFrom(in);
        return finish(Config::SaveAs(args[3]));
    }
    if (roundTrip && (args[1] == QLatin1String("map") || args[1] == QLatin1String("status"))) {
        const bool map = args[1] == QLatin1String("map");
        if (map && !now) {
            // Without a fixed clock the modification time written is today's.
            fail(QStringLiteral("a map round trip needs --now"));
            return usage();
        }
        // Both load nothing for a missing file, which would pass unnoticed.
        if (!IsFTPPath(args[2]) && !QFileInfo::exists(args[2])) {
            fail(QStringLiteral("no such file: ") + args[2]);
            return 1;
        }
        // Device types and the default appearance of maps come from the
        // program folder's settings, as at start-up.
        Config::Init();
        return finish(map ? roundTripMap(args[2], args[3]) : roundTripStatus(args[2], args[3]));
    }
    if (args.size() == 1 && args[0] == QLatin1String("fresh")) {
        const QString target = Config::ConfigFileName();
        if (QFileInfo::exists(target)) {
            fail(QStringLiteral("already exists, left alone: ") + target);
            return 1;
        }
        Config::Init();
        return finish(Config::SaveConfig());
    }
    return usage();
}

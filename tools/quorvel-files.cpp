// Developer tool for round trips of the program's files, headless:
//   quorvel-files roundtrip ini IN OUT --home DIR [--now "YYYY-MM-DD hh:mm:ss"]
//     loads a main settings file as the program would from that program
//     folder and saves it to OUT;
//   quorvel-files fresh --home DIR
//     writes the "Quorvel.ini" a fresh install saves into DIR.
// Exit status: 0 done, 1 the file could not be read or written, 2 usage.
#include "ClockUnit.h"
#include "Config.h"
#include "ErrorsUnit.h"
#include "LanguageUnit.h"
#include "MyIniFileUnit.h"
#include "SysUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

int usage()
{
    std::fputs("usage: quorvel-files roundtrip ini IN OUT --home DIR [--now \"YYYY-MM-DD hh:mm:ss\"]\n"
               "       quorvel-files fresh --home DIR\n",
               stderr);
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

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

    TFixedClock clock;
    if (now) {
        clock.Time = QDateTime::fromString(*now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!clock.Time.isValid()) {
            fail(QStringLiteral("bad time: ") + *now);
            return usage();
        }
        SetClock(&clock);
    }

    if (args.size() == 4 && args[0] == QLatin1String("roundtrip") && args[1] == QLatin1String("ini")) {
        // Names on the command line are the caller's, relative to where it runs.
        for (int i : {2, 3})
            if (!IsFTPPath(args[i]))
                args[i] = QFileInfo(args[i]).absoluteFilePath();
        TMyIniFile in(args[2]);
        if (!in.Load()) {
            fail(in.LoadState() == TMyIniFile::TLoadState::Missing ? QStringLiteral("no such file: ") + args[2]
                                                                   : in.ErrorText());
            return 1;
        }
        Config::LoadFrom(in);
        return finish(Config::SaveAs(args[3]));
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

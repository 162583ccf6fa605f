#pragma once
// A private program folder with the watcher's options and lists started in
// it, a fixed clock, the alerts recorded, and small builders of listings.
#include "ClockUnit.h"
#include "LanguageUnit.h"
#include "ScriptedUiHost.h"
#include "SharewickAPIUnit.h"
#include "SharewickOptionsUnit.h"
#include "SharewickUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace sharetest {

// One session of a made-up listing: its shares, each with the paths of the
// files open in it.
struct TSession {
    QString Computer;
    QString User;
    std::vector<std::pair<QString, QStringList>> Shares;
};

// Share s lives at "/nonexistent/s", file f of it at "/nonexistent/s/f":
// paths that are no folders, so every file counts as an open file.
inline TRawListing ListingOf(const std::vector<TSession> &sessions)
{
    TRawListing l;
    const auto shareIndex = [&l](const QString &name) {
        for (size_t i = 0; i < l.Shares.size(); ++i) {
            if (l.Shares[i].Name == name)
                return static_cast<int>(i);
        }
        l.Shares.push_back({name, QStringLiteral("/nonexistent/") + name});
        return static_cast<int>(l.Shares.size() - 1);
    };
    qint64 pid = 1000;
    for (const TSession &s : sessions) {
        TRawSession raw;
        raw.ComputerName = s.Computer;
        raw.UserName = s.User;
        raw.Pid = ++pid;
        for (const auto &[share, files] : s.Shares) {
            const int at = shareIndex(share);
            TRawConnection c;
            c.UserName = s.User;
            c.NetName = s.Computer;
            c.Share = at;
            c.OpenCount = static_cast<int>(files.size());
            l.Connections.push_back(c);
            for (const QString &f : files) {
                TRawFile file;
                file.Path = l.Shares[size_t(at)].Path + QLatin1Char('/') + f;
                file.UserName = s.User;
                file.ShareName = share;
                file.SharePath = l.Shares[size_t(at)].Path;
                file.Permissions = PermRead;
                l.Files.push_back(file);
            }
            raw.OpenCount += static_cast<int>(files.size());
        }
        l.Sessions.push_back(raw);
    }
    return l;
}

inline QStringList Dump(const TConnections &list) { return list.TreeLines(); }

class TSharewickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        SetProgramFolder(home_.path());
        LanguageUnit::Init();
        clock_.Time = QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0));
        SetClock(&clock_);
        SetUiHost(&ui_);
        SharewickAPIUnit::Reset();
        SharewickOptionsUnit::Init();
        SharewickUnit::Init();
        SharewickUnit::SoundHook.Install([this](const QString &file) { sounds << file; });
    }
    void TearDown() override
    {
        SharewickUnit::SoundHook.Install({});
        SharewickUnit::Destroy();
        SharewickOptionsUnit::Destroy();
        SharewickAPIUnit::Reset();
        SetUiHost(nullptr);
        SetClock(nullptr);
        LanguageUnit::Destroy();
        SetStarted(false);
    }

    QString Home() const { return home_.path() + QLatin1Char('/'); }

    // Runs the event loop until the poll under way has been merged.
    static bool WaitForPoll(int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (SharewickUnit::PollBusy() && t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
        return !SharewickUnit::PollBusy();
    }

    TFixedClock clock_;
    TScriptedUiHost ui_;
    QStringList sounds;

private:
    QTemporaryDir home_;
};

} // namespace sharetest

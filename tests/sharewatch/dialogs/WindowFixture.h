#pragma once
// The watcher's windows over the model's fixture: a program folder with the
// report template, the window hooks installed, and Samba's tools replaced
// by stand-ins that list nobody, so the polls the commands start end at
// once and empty.
#include "../SharewickFixture.h"
#include "SharewickDialogs.h"
#include "SharewickForm.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>

namespace sharetest {

class TWindowTest : public TSharewickTest {
protected:
    void SetUp() override
    {
        TSharewickTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(Home() + "Templates"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Templates/Sharewick.htm"),
                                Home() + "Templates/Sharewick.htm"));
        ASSERT_TRUE(QDir().mkpath(Home() + "bin"));
        tool("smbstatus", "#!/bin/sh\necho '{}'\n");
        tool("smbcontrol", "#!/bin/sh\nexit 0\n");
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(Home() + "bin") + ":" + oldPath_);
        SharewickDialogs::Install();
    }
    void TearDown() override
    {
        WaitForPoll();
        SharewickUnit::ChangedHook.Install({});
        SharewickDialogs::Changed.Uninstall();
        qputenv("PATH", oldPath_);
        TSharewickTest::TearDown();
    }

    void tool(const QString &name, const QByteArray &script)
    {
        const QString path = Home() + "bin/" + name;
        ASSERT_TRUE(testutil::writeBytes(path, script));
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    // The node texts of a tree, depth shown by leading blanks.
    static QStringList Lines(const QTreeWidget *tree)
    {
        QStringList out;
        std::function<void(const QTreeWidgetItem *, int)> walk = [&](const QTreeWidgetItem *n, int depth) {
            out << QString(depth, QLatin1Char(' ')) + n->text(0);
            for (int i = 0; i < n->childCount(); ++i)
                walk(n->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return out;
    }

    // The information panel as "caption value" lines.
    static QStringList Info(const TSharewickForm &form)
    {
        QStringList out;
        for (int i = 0; i < form.edInfo->topLevelItemCount(); ++i)
            out << form.edInfo->topLevelItem(i)->text(0) + " " + form.edInfo->topLevelItem(i)->text(1);
        return out;
    }

private:
    QByteArray oldPath_;
};

} // namespace sharetest

// Every help topic the program asks for has its page in the shipped help:
// the topics are collected from the code itself, by reading the sources for
// the topics they name and by pressing every Help button of every window on
// each of its pages, so a topic added later is checked without a list here.
#include "HelpUnit.h"
#include "LanguageForms.h"
#include "LanguageUnit.h"
#include "MapsUnit.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "UiHost.h"

#include <QDirIterator>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

// Topics named as text in the program's sources.
QSet<QString> TopicsInSources()
{
    QSet<QString> topics;
    const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"re(ShowHelpTopic\(\s*QStringLiteral\("([^"]+)"\)\s*\))re")),
        QRegularExpression(QStringLiteral(R"re(AddButtons\([^;]*?QStringLiteral\("([^"]+)"\)\s*\))re")),
        QRegularExpression(QStringLiteral(R"re(buttonRow\([^;]*?QStringLiteral\("([^"]+)"\)\s*\))re")),
    };
    const QString root = QStringLiteral(QUORVEL_SOURCE_DIR);
    QDirIterator it(root, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = file.mid(root.size() + 1);
        if (rel.startsWith(QLatin1String("build")) || rel.startsWith(QLatin1String("tests/")) ||
            rel.startsWith(QLatin1String("fuzz/")))
            continue;
        const QString text = QString::fromUtf8(testutil::readBytes(file));
        for (const QRegularExpression &re : patterns)
            for (auto m = re.globalMatch(text); m.hasNext();)
                topics.insert(m.next().captured(1));
    }
    return topics;
}

void CopyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

// Presses every Help button of the window once for each page of each of its
// page stacks and tab sets, since a dialog may ask for the topic of the page
// shown.
void PressHelpOnEveryPage(QWidget *window)
{
    const auto press = [window] {
        for (QPushButton *b : window->findChildren<QPushButton *>(QStringLiteral("btHelp")))
            b->click();
    };
    press();
    for (QStackedWidget *stack : window->findChildren<QStackedWidget *>())
        for (int i = 0; i < stack->count(); ++i) {
            stack->setCurrentIndex(i);
            press();
        }
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            press();
        }
}

TEST(HelpTopicsTest, EveryTopicTheProgramAsksForHasAPage)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    CopyTree(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Help"), home.filePath(QStringLiteral("Help")));
    const QString oldFolder = ProgramFolder();
    SetProgramFolder(home.path());
    TScriptedUiHost host;
    SetUiHost(&host);
    LanguageUnit::Init();
    HelpUnit::SetHelpLanguage(QString());
    QStringList opened;
    HelpUnit::DocumentOpener.Install([&opened](const QString &path) {
        opened << path;
        return true;
    });

    const QSet<QString> named = TopicsInSources();
    EXPECT_GE(named.size(), 20);
    for (const QString &topic : named)
        HelpUnit::ShowHelpTopic(topic);
    {
        TMap map;
        QPrinter printer;
        const TWindowsState state;
        for (const auto &make : ProgramWindowMakers(map, printer)) {
            std::unique_ptr<QWidget> window(make());
            PressHelpOnEveryPage(window.get());
        }
    }
    HelpUnit::DocumentOpener.Install(nullptr);

    QStringList missing;
    for (const QString &call : host.Calls)
        if (call.contains(QLatin1String("Help file not found")))
            missing << call;
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();

    // A topic with an anchor opens its page at a place the page marks.
    QSet<QString> pages;
    for (const QString &path : std::as_const(opened)) {
        const QByteArray text = testutil::readBytes(path);
        static const QRegularExpression redirect(QStringLiteral(R"re(url=([^"#]+\.htm)#([^"]+)\")re"));
        const auto m = redirect.match(QString::fromUtf8(text));
        if (!m.hasMatch()) {
            pages.insert(QFileInfo(path).fileName());
            continue;
        }
        const QString page = QFileInfo(m.captured(1)).fileName();
        pages.insert(page + QLatin1Char('#') + m.captured(2));
        const QByteArray target = testutil::readBytes(home.filePath(QStringLiteral("Help/") + page));
        EXPECT_TRUE(target.contains("id=\"" + m.captured(2).toUtf8() + '"')) << page.toStdString() << " #"
                                                                               << m.captured(2).toStdString();
    }
    std::cout << "[ topics  ] " << pages.size() << " pages and anchors opened\n";
    EXPECT_GE(pages.size(), 40);

    SetUiHost(nullptr);
    LanguageUnit::Destroy();
    SetProgramFolder(oldFolder);
}

} // namespace

// One fresh language file, however it is made: "/updatelng" into an empty
// file, whatever other language files the folder holds, and "Create new" on
// the Language page of a program that runs in another language with its
// settings read and its Options dialog open write the same lines, in
// English, so that the next "/updatelng" finds nothing to add or remove and
// no translator's work is lost.
#include "LanguageUnit.h"
#include "LaunchRecorder.h"
#include "MainWindowTestUtil.h"
#include "OptionsDialog.h"
#include "OptionsPagesUnit.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// "/updatelng" without a display in the folder; its stderr.
QByteArray RunUpdateLng(const Sandbox &box)
{
    QProcessEnvironment env = box.env();
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(v));
    QProcess p;
    Start(p, env, {QStringLiteral("/updatelng"), QStringLiteral("--home"), box.home()});
    if (!WaitEnd(p) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "updatelng: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardError();
}

QStringList FileLines(const Sandbox &box, const QString &name)
{
    QStringList lines;
    EXPECT_TRUE(LanguageUnit::ReadLines(box.home() + QStringLiteral("/Languages/") + name + QStringLiteral(".lng"),
                                        lines))
        << name.toStdString();
    return lines;
}

// The lines only one side has, for a readable failure.
QString Difference(const QStringList &a, const QStringList &b)
{
    QStringList out;
    for (const QString &l : a)
        if (!b.contains(l))
            out << QStringLiteral("- ") + l;
    for (const QString &l : b)
        if (!a.contains(l))
            out << QStringLiteral("+ ") + l;
    return out.mid(0, 40).join(QLatin1Char('\n'));
}

// The fresh file of a folder that holds no other language file.
QStringList FreshFile()
{
    Sandbox box;
    box.write(QStringLiteral("Languages/Fresh.lng"), QByteArray());
    RunUpdateLng(box);
    return FileLines(box, QStringLiteral("Fresh"));
}

// The files present are no texts of the program: a folder with three of
// them gets the very file a folder with one gets, laid out as a new file is
// (the message block first, its locale at the top, then a block per window).
TEST(LanguageFileKeys, UpdateLngWritesTheSameFileWhateverLanguagesThereAre)
{
    const QStringList one = FreshFile();
    ASSERT_GT(one.size(), 1000);
    Sandbox three;
    three.write(QStringLiteral("Languages/Fresh.lng"), QByteArray());
    three.write(QStringLiteral("Languages/Deutsch.lng"), "# Messages\r\nOK = Gut\r\n");
    three.write(QStringLiteral("Languages/Fran\u00e7ais.lng"), "# Messages\r\nOK = D'accord\r\n");
    RunUpdateLng(three);
    const QStringList withOthers = FileLines(three, QStringLiteral("Fresh"));
    EXPECT_TRUE(withOthers == one) << Difference(one, withOthers).toStdString();

    EXPECT_EQ(one.at(0), QStringLiteral("# Messages"));
    EXPECT_EQ(LanguageUnit::LineKey(one.at(1)), QStringLiteral("Locale"));
    EXPECT_TRUE(one.at(1).endsWith(QStringLiteral(" = en")));
    const qsizetype main = one.indexOf(QStringLiteral("# QuorvelMainForm"));
    ASSERT_GT(main, 2);
    EXPECT_TRUE(one.at(main - 1).isEmpty());
    EXPECT_TRUE(one.contains(QStringLiteral("# ScanForm")));
    // No version line: nothing was added to a translator's file.
    EXPECT_FALSE(one.contains(QStringLiteral("# 5.0.1")));
}

class CreateNewLanguage : public TLanguageWindowTest {
};

// The program runs in a language whose every text is marked, with a device
// type of the user's own, a map of devices and three language files, and its
// Options dialog is open: "Create new" writes the fresh file of a folder without any of that,
// in English, and "/updatelng" then names it with nothing to add or remove.
TEST_F(CreateNewLanguage, WritesWhatUpdateLngWritesInEnglish)
{
    const QStringList fresh = FreshFile();
    ASSERT_GT(fresh.size(), 1000);
    QStringList marked = fresh;
    for (QString &line : marked) {
        const QString key = LanguageUnit::LineKey(line);
        if (!key.isEmpty())
            line = key + QStringLiteral(" = \u00a7") + line.mid(line.indexOf(u'=') + 1).trimmed();
    }
    ASSERT_TRUE(LanguageUnit::WriteLines(box_.home() + QStringLiteral("/Languages/Mark.lng"), marked));
    box_.write(QStringLiteral("Languages/Deutsch.lng"), "# Messages\r\nOK = Gut\r\n");
    box_.write(QStringLiteral("Languages/Espa\u00f1ol.lng"), "# Messages\r\nOK = Vale\r\n");
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n Language=Mark\r\n DemoAsked=1\r\n"
                                              " MapFile=Maps\\Demo.map\r\n[Device0]\r\n"
                                              " Name=Router of the lab\r\n ID=1\r\n MainImage=Router\r\n");
    // The demonstration map: devices of three types, none with an inventory.
    box_.write(QStringLiteral("Maps/Demo.map"), testutil::readBytes(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Maps/Demo.map")));
    CopyPictures();
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_EQ(CurrentLanguage, QStringLiteral("Mark"));

    launchtest::Recorder opener;
    auto *options = new TCfgForm(form_.get());
    options->show();
    ASSERT_TRUE(options->LanguagePage->btCreateNewLng->text().contains(QStringLiteral("\u00a7")));
    host_.Texts.push_back(QStringLiteral("Neu"));
    options->LanguagePage->btCreateNewLng->click();
    const QStringList created = FileLines(box_, QStringLiteral("Neu"));
    EXPECT_TRUE(created == fresh) << Difference(fresh, created).toStdString();
    // The program goes on in its language.
    EXPECT_TRUE(options->LanguagePage->btCreateNewLng->text().contains(QStringLiteral("\u00a7")));
    EXPECT_EQ(Msg(QStringLiteral("OK")), QStringLiteral("\u00a7OK"));
    delete options;

    const QString neu = box_.home() + QStringLiteral("/Languages/Neu.lng");
    const QByteArray log = RunUpdateLng(box_);
    // Said in the language the settings choose, where every text is marked.
    EXPECT_TRUE(log.contains("quorvel: info: " + neu.toUtf8() + ": \u00a7Update complete. Old keys: 0, new: 0."))
        << log.toStdString();
    EXPECT_TRUE(FileLines(box_, QStringLiteral("Neu")) == created);
}

} // namespace

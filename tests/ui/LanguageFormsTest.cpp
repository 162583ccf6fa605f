// The language file carries every window of the program: the windows are
// found in the sources (each window class and the name its constructor
// gives it), "/updatelng" fills an empty file, and a key written there for a
// dialog shows in that dialog once the language is chosen.
#include "CrashForm.h"
#include "ErrorsForm.h"
#include "InventoryOptionsDialog.h"
#include "LanguageForms.h"
#include "LanguageUnit.h"
#include "OptionsDialog.h"
#include "OptionsPagesUnit.h"
#include "PasswordForm.h"
#include "ScanFormUnit.h"
#include "ScriptedUiHost.h"
#include "UiHost.h"
#include "UiTestUtil.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace uitest;

namespace {

// Window name of every dialog and main window class in the sources: the
// object name its constructor sets first.
std::map<QString, QString> WindowsInSources()
{
    std::map<QString, QString> windows; // name -> class
    const QRegularExpression classDecl(QStringLiteral(R"re(class\s+(T\w+)\s*:\s*public\s+(?:QDialog|QMainWindow)\b)re"));
    const QString root = QStringLiteral(QUORVEL_SOURCE_DIR);
    QDirIterator it(root, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString header = it.next();
        const QString rel = header.mid(root.size() + 1);
        if (rel.startsWith(QLatin1String("build")) || rel.startsWith(QLatin1String("tests/")) ||
            rel.startsWith(QLatin1String("fuzz/")))
            continue;
        const QString declared = QString::fromUtf8(testutil::readBytes(header));
        for (auto m = classDecl.globalMatch(declared); m.hasNext();) {
            const QString cls = m.next().captured(1);
            // The constructor may live in any source of the folder.
            QDirIterator sources(QFileInfo(header).path(), {QStringLiteral("*.cpp")}, QDir::Files);
            while (sources.hasNext()) {
                const QString text = QString::fromUtf8(testutil::readBytes(sources.next()));
                const qsizetype at = text.indexOf(cls + QStringLiteral("::") + cls + QLatin1Char('('));
                if (at < 0)
                    continue;
                const QRegularExpression named(QStringLiteral(R"re(setObjectName\(QStringLiteral\("(\w+)"\)\))re"));
                const auto n = named.match(text, at);
                if (n.hasMatch())
                    windows[n.captured(1)] = cls;
            }
        }
    }
    return windows;
}

TEST(LanguageFormsTest, UpdateLngWritesABlockForEveryWindow)
{
    const auto windows = WindowsInSources();
    // The sources hold the windows of every unit; a broken scan finds few.
    ASSERT_GE(windows.size(), 40u);
    ASSERT_TRUE(windows.count(QStringLiteral("CfgForm")));
    ASSERT_TRUE(windows.count(QStringLiteral("InventoryConfigForm")));

    Sandbox box;
    box.write(QStringLiteral("Languages/Test.lng"), QByteArray());
    box.write(QStringLiteral("Languages/Old.lng"),
              "# Messages\r\nOK = D'accord\r\n\r\n# TranslatorsOwnForm\r\nTranslatorsOwnForm.Caption = Kept\r\n"
              "CfgForm.cbGoneLongAgo.Caption = Removed\r\n");
    // Without a display the "Update complete" boxes go to the log.
    QProcessEnvironment env = box.env();
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(v));
    QProcess p;
    Start(p, env, {QStringLiteral("/updatelng"), QStringLiteral("--home"), box.home()});
    ASSERT_TRUE(WaitEnd(p));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QStringList lines = QString::fromUtf8(testutil::readBytes(box.home() + QStringLiteral("/Languages/Test.lng")))
                                  .split(QStringLiteral("\r\n"));
    std::map<QString, int> keysOf; // window -> keys written
    int messages = 0;
    for (const QString &line : lines) {
        const QString key = LanguageUnit::LineKey(line);
        if (key.isEmpty())
            continue;
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        if (dot < 0)
            ++messages;
        else
            ++keysOf[key.left(dot)];
    }
    QStringList missing;
    int keys = 0;
    for (const auto &[name, cls] : windows) {
        // Windows with no text of their own: the parameters box takes its
        // caption from the command and its rows from the command's keys, the
        // pop-up message shows only the events.
        if (name == QLatin1String("GetKeysForm") || name == QLatin1String("MessageNotificationForm"))
            continue;
        if (!keysOf.count(name))
            missing << name + QStringLiteral(" (") + cls + QLatin1Char(')');
        else
            keys += keysOf[name];
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_GE(messages, 300);
    std::cout << "[ windows ] " << windows.size() << " windows, " << keys << " window keys, " << messages
              << " messages\n";

    // Updating keeps a translator's block of a window the program does not
    // write, and drops an obsolete key of a window it does.
    const QByteArray old = testutil::readBytes(box.home() + QStringLiteral("/Languages/Old.lng"));
    EXPECT_TRUE(old.contains("TranslatorsOwnForm.Caption = Kept")) << old.left(400).toStdString();
    EXPECT_FALSE(old.contains("cbGoneLongAgo"));
    EXPECT_TRUE(old.contains("D'accord"));
}

class TranslatedDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
        SetUiHost(&host);
        LanguageUnit::Init();
    }
    void TearDown() override
    {
        // The chosen language must not follow the next tests.
        CurrentLanguage.clear();
        SetUiHost(nullptr);
        LanguageUnit::Destroy();
        SetProgramFolder(oldFolder);
    }
    QTemporaryDir home;
    QString oldFolder;
    TScriptedUiHost host;
};

// Dialogs of three units and the boxes of the program as a whole take the
// texts of a chosen language, each under its own window's keys.
TEST_F(TranslatedDialogsTest, ChosenLanguageShowsInDialogsOfEachUnit)
{
    ASSERT_TRUE(testutil::writeBytes(home.filePath(QStringLiteral("Languages/Test.lng")),
                                     "CfgForm.cbAuthorization.Caption = Anmeldung (Optionen)\r\n"
                                     "InventoryConfigForm.cbAuthorization.Caption = Anmeldung (Inventar)\r\n"
                                     "ScanForm.btScan.Caption = &Suchen\r\n"
                                     "ErrorsForm.Caption = Fehler\r\n"
                                     "PasswordForm.lbPassword.Caption = &Kennwort\r\n"
                                     "DebugForm.btDontSend.Caption = &Nicht senden\r\n"));
    ASSERT_TRUE(SetLanguage(QStringLiteral("Test")));
    const TWindowsState state;
    {
        TCfgForm form;
        EXPECT_EQ(form.MailServer->cbAuthorization->text(), QStringLiteral("Anmeldung (Optionen)"));
    }
    {
        TInventoryConfigForm form;
        EXPECT_EQ(form.MailServer->cbAuthorization->text(), QStringLiteral("Anmeldung (Inventar)"));
    }
    {
        TScanForm form;
        EXPECT_EQ(form.btScan->text(), QStringLiteral("&Suchen"));
    }
    {
        TErrorsForm form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Fehler"));
    }
    {
        TPasswordForm form;
        EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("lbPassword"))->text(), QStringLiteral("&Kennwort"));
    }
    {
        TDebugForm form(QStringLiteral("report"));
        EXPECT_EQ(form.findChild<QPushButton *>(QStringLiteral("btDontSend"))->text(), QStringLiteral("&Nicht senden"));
    }
}

// Without a translation the error window's caption is the message of the
// built-in table.
TEST_F(TranslatedDialogsTest, ErrorWindowCaptionIsTheCatalogueMessage)
{
    TErrorsForm form;
    EXPECT_EQ(form.windowTitle(), Msg(QStringLiteral("SomeErrorsOccured")));
}

} // namespace

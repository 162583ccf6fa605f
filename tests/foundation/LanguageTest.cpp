#include "LanguageUnit.h"

#include "FmtUnit.h"
#include "MessagesUnit.h"
#include "TestUtil.h"
#include "UiHost.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

using testutil::fixture;
using testutil::readBytes;

namespace {

QByteArray joinCrLf(const QStringList &lines)
{
    QByteArray b;
    for (const QString &l : lines)
        b += l.toUtf8() + "\r\n";
    return b;
}

QStringList fixtureLines(const QString &name)
{
    QStringList lines;
    EXPECT_TRUE(LanguageUnit::ReadLines(fixture(QStringLiteral("foundation/") + name), lines)) << qPrintable(name);
    return lines;
}

// The dialog every form test uses: one control of each kind the language
// file carries, plus the ones it must leave alone.
struct TTestDialog {
    QDialog dlg;
    QLabel *lbName, *lbStatus, *lbTime;
    QPushButton *btOK, *btCancel, *btHelp, *btBrowse, *btPercent;
    QComboBox *edKind, *edEncoding;
    QListWidget *edOptions;
    QCheckBox *cbActive;
    QGroupBox *rgMode;
    QRadioButton *rbFast, *rbSlow;
    QLineEdit *edFile;
    QAction *actRefresh, *actHelpIndex, *actForum;

    TTestDialog()
    {
        dlg.setObjectName(QStringLiteral("TestForm_2"));   // numbered instance: block "TestForm"
        dlg.setWindowTitle(QStringLiteral("Test dialog"));
        lbName = named<QLabel>("lbName", "&Name:");
        lbName->setToolTip(QStringLiteral("The device name"));
        lbStatus = named<QLabel>("lbStatus", "Ready");
        lbTime = named<QLabel>("lbTime", "lbTime");
        btOK = named<QPushButton>("btOK", "OK");
        btCancel = named<QPushButton>("btCancel", "Cancel");
        btHelp = named<QPushButton>("btHelp", "&Help");
        btBrowse = named<QPushButton>("btBrowse", "&Browse...");
        btBrowse->setToolTip(QStringLiteral("Choose a file"));
        btPercent = named<QPushButton>("btPercent", "%s");
        edKind = named<QComboBox>("edKind", nullptr);
        edKind->addItems({QStringLiteral("Server"), QStringLiteral("Workstation")});
        edKind->setToolTip(QStringLiteral("Kind of device"));
        edEncoding = named<QComboBox>("edEncoding", nullptr);
        edEncoding->addItems({QStringLiteral("UTF-8")});
        edOptions = named<QListWidget>("edOptions", nullptr);
        for (const char *t : {"Ping", "Notify"}) {
            auto *item = new QListWidgetItem(QString::fromUtf8(t), edOptions);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(edOptions->count() == 1 ? Qt::Checked : Qt::Unchecked);
        }
        cbActive = named<QCheckBox>("cbActive", "&Active");
        cbActive->setToolTip(QStringLiteral("Line one\nLine two"));
        rgMode = named<QGroupBox>("rgMode", nullptr);
        rgMode->setTitle(QStringLiteral("Mode"));
        rbFast = new QRadioButton(QStringLiteral("Fast"), rgMode);
        rbSlow = new QRadioButton(QStringLiteral("Slow"), rgMode);
        edFile = named<QLineEdit>("edFile", nullptr);
        edFile->setProperty("filter", QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"));
        actRefresh = action("actRefresh", "&Refresh", "");
        actRefresh->setToolTip(QStringLiteral("Refresh the list"));
        actHelpIndex = action("actHelpIndex", "&Contents", "Help");
        actForum = action("actForum", "&Forum", "");
        named<QTextEdit>("edNotes", nullptr)->setPlainText(QStringLiteral("data, not design"));
        new QLabel(QStringLiteral("unnamed"), &dlg);
    }

    template <typename W>
    W *named(const char *name, const char *text)
    {
        auto *w = new W(&dlg);
        w->setObjectName(QString::fromUtf8(name));
        if constexpr (requires { w->setText(QString()); }) {
            if (text)
                w->setText(QString::fromUtf8(text));
        }
        return w;
    }
    QAction *action(const char *name, const char *text, const char *category)
    {
        auto *a = new QAction(QString::fromUtf8(text), &dlg);
        a->setObjectName(QString::fromUtf8(name));
        if (*category)
            a->setProperty("category", QString::fromUtf8(category));
        return a;
    }
};

} // namespace

TEST(LanguageTable, EveryBuiltInKeyHasTextInRegistrationOrder)
{
    TStrHolder table;
    const auto messages = MessagesUnit::BuiltInMessages();
    const QStringList order = table.Order();
    ASSERT_EQ(order.size(), qsizetype(messages.size()));
    EXPECT_EQ(table.Count(), order.size());   // no key registered twice
    for (qsizetype i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order.at(i), QString::fromUtf8(messages[size_t(i)].Key));
        EXPECT_FALSE(table.GetItem(order.at(i)).isEmpty()) << qPrintable(order.at(i));
    }
    EXPECT_EQ(order.first(), QStringLiteral("Help"));
    EXPECT_EQ(order.last(), QStringLiteral("Report"));
    EXPECT_EQ(table.GetItem(QStringLiteral("HARDWARE NAME")), QStringLiteral("Hardware name"));
    EXPECT_EQ(table.GetItem(QStringLiteral("NoSuchKey")), QString());
}

TEST(LanguageTable, UpdateCompletePutsRemovedFirst)
{
    TStrHolder table;
    EXPECT_EQ(Fmt(table.GetItem(QStringLiteral("UpdateComplete")), 3, 5),
              QStringLiteral("Update complete. Old keys: 3, new: 5.\r\nThe new keys are added to the end of "
                             "file, old keys are deleted"));
}

TEST(LanguageTable, MessageBlockMatchesGoldenFile)
{
    TStrHolder table;
    QStringList lines;
    table.Fill(lines);
    EXPECT_EQ(joinCrLf(lines), readBytes(fixture(QStringLiteral("foundation/lng_messages.lng"))));
}

TEST(LanguageTable, LoadingEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.lng"));
    // LF ends and a BOM are read as well as CR LF.
    ASSERT_TRUE(testutil::writeBytes(path, "\xEF\xBB\xBF# comment\n"
                                           "OK = two|words\n"
                                           "Cancel =\n"
                                           "  NewKey = grows the table  \n"
                                           "Help == a = b\n"
                                           "\tFont = tab is no blank\n"));
    TStrHolder table;
    const int before = table.Count();
    ASSERT_TRUE(table.LoadFile(path));
    EXPECT_EQ(table.GetItem(QStringLiteral("OK")), QStringLiteral("two\r\nwords"));
    EXPECT_EQ(table.GetItem(QStringLiteral("Cancel")), QStringLiteral("Cancel"));   // empty text: unchanged
    EXPECT_EQ(table.GetItem(QStringLiteral("newkey")), QStringLiteral("grows the table"));
    EXPECT_EQ(table.GetItem(QStringLiteral("Help")), QStringLiteral("= a = b"));
    EXPECT_EQ(table.GetItem(QStringLiteral("\tFont")), QStringLiteral("tab is no blank"));
    EXPECT_EQ(table.Count(), before + 2);
    EXPECT_EQ(table.Order().size(), before);   // loaded keys are not built-in ones

    // Writing it back gives the "|" again.
    QStringList lines;
    table.Fill(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("OK").leftJustified(30) + QStringLiteral(" = two|words")));

    EXPECT_FALSE(table.LoadFile(dir.filePath(QStringLiteral("missing.lng"))));
    EXPECT_EQ(table.GetItem(QStringLiteral("OK")), QStringLiteral("two\r\nwords"));
}

TEST(LanguageTable, UpgradeAddsAndRemovesByKey)
{
    QStringList old = fixtureLines(QStringLiteral("lng_upgrade_old.lng"));
    const QStringList fresh = fixtureLines(QStringLiteral("lng_upgrade_fresh.lng"));
    int removed = -1, added = -1;
    Upgrage(old, fresh, removed, added);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(joinCrLf(old), readBytes(fixture(QStringLiteral("foundation/lng_upgrade_expected.lng"))));

    // Up to date: nothing removed, nothing added, no version block.
    const QStringList upToDate = old;
    Upgrage(old, fresh, removed, added);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(old, upToDate);
}

TEST(LanguageTable, FormBlockMatchesGoldenFile)
{
    TTestDialog d;
    TStrHolder table;
    QStringList lines;
    table.FillFromForm(lines, &d.dlg, false);
    EXPECT_EQ(joinCrLf(lines), readBytes(fixture(QStringLiteral("foundation/lng_form_expected.lng"))));

    // In the main window's block there is no caption line, and help actions
    // are written without the window prefix.
    QStringList main;
    table.FillFromForm(main, &d.dlg, true);
    EXPECT_FALSE(main.join(u'\n').contains(QStringLiteral("TestForm.Caption")));
    EXPECT_TRUE(main.contains(QStringLiteral("actHelpIndex.Caption").leftJustified(50)
                              + QStringLiteral(" = &Contents")));
    EXPECT_FALSE(main.join(u'\n').contains(QStringLiteral("actForum")));
}

TEST(LanguageTable, FormTranslatedFromFileKeepsMissingKeys)
{
    TTestDialog d;
    TStrHolder table;
    ASSERT_TRUE(table.LoadFile(fixture(QStringLiteral("foundation/lng_form_translation.lng"))));
    table.Process(&d.dlg);

    EXPECT_EQ(d.dlg.windowTitle(), QStringLiteral("Dialogue d'essai"));
    EXPECT_EQ(d.btOK->text(), QStringLiteral("Valider"));        // the message "OK"
    EXPECT_EQ(d.btCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(d.btHelp->text(), QStringLiteral("&Help"));
    EXPECT_EQ(d.btBrowse->text(), QStringLiteral("&Browse..."));
    EXPECT_EQ(d.btBrowse->toolTip(), QStringLiteral("Choose a file"));
    EXPECT_EQ(d.lbName->text(), QStringLiteral("&Nom :"));
    EXPECT_EQ(d.lbName->toolTip(), QStringLiteral("The device name"));
    EXPECT_EQ(d.lbTime->text(), QStringLiteral("lbTime"));
    EXPECT_EQ(d.lbStatus->text(), QStringLiteral("Ready"));
    EXPECT_EQ(d.edKind->itemText(0), QStringLiteral("Server"));
    EXPECT_EQ(d.edKind->itemText(1), QStringLiteral("Poste"));
    EXPECT_EQ(d.edOptions->item(0)->text(), QStringLiteral("Sonder"));
    EXPECT_EQ(d.edOptions->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(d.edOptions->item(1)->text(), QStringLiteral("Notify"));
    EXPECT_EQ(d.edOptions->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.cbActive->text(), QStringLiteral("&Active"));
    EXPECT_EQ(d.rgMode->title(), QStringLiteral("Mode"));
    EXPECT_EQ(d.rbFast->text(), QStringLiteral("Rapide"));
    EXPECT_EQ(d.rbSlow->text(), QStringLiteral("Slow"));
    EXPECT_EQ(d.edFile->property("filter").toString(), QStringLiteral("Textes (*.txt)|*.txt|Tout (*.*)|*.*"));
    EXPECT_EQ(d.actRefresh->text(), QStringLiteral("&Refresh"));
    EXPECT_EQ(d.actRefresh->toolTip(), QStringLiteral("Actualiser\r\nla liste"));
}

TEST(LanguageTable, QtFilterFromStoredForm)
{
    EXPECT_EQ(LanguageUnit::ToQtFilter(QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*")),
              QStringLiteral("Text files (*.txt) (*.txt);;All files (*.*) (*)"));
    EXPECT_EQ(LanguageUnit::ToQtFilter(QStringLiteral("Pictures|*.bmp;*.gif")),
              QStringLiteral("Pictures (*.bmp *.gif)"));
}

TEST(LanguageTable, PlainLanguageNames)
{
    for (const char *good : {"Deutsch", "my language", "pt-BR"})
        EXPECT_TRUE(LanguageUnit::IsPlainLanguageName(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", "../x", "a/b", "a\\b", ".hidden", "a..b", "tab\there"})
        EXPECT_FALSE(LanguageUnit::IsPlainLanguageName(QString::fromUtf8(bad))) << bad;
}

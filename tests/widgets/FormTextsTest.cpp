/*
 * Checks how window texts pass through the language table. FillFromForm writes a dialog's key and
 * value lines, which are compared byte for byte with a golden file or reduced to their keys.
 * ProcessForm applies a loaded TStrHolder back onto the widgets and must leave controls whose keys
 * are absent untouched. TTestDialog builds one dialog that the first two tests share, and the
 * column-title test builds its own dialog of trees, a table and two menus.
 */
#include "FormTextsUnit.h"
#include "LanguageUnit.h"
#include "TestUtil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using testutil::fixture;
using testutil::readBytes;

namespace {

// Puts CRLF after every line, the last one included, so the result can match the golden file's
// bytes; an empty list gives an empty array.
QByteArray joinCrLf(const QStringList &lines)
{
    QByteArray b;
    for (const QString &l : lines)
        b += l.toUtf8() + "\r\n";
    return b;
}

// The dialog every form test uses: one control of each kind the language
// file carries, plus the ones it must leave alone.
struct TTestDialog {
    // Every control is created with dlg as its parent, so the dialog deletes them and the pointer
    // fields do not own them.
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
        // The caption equals the control's own name, and the translation test expects it kept.
        lbTime = named<QLabel>("lbTime", "lbTime");
        btOK = named<QPushButton>("btOK", "OK");
        btCancel = named<QPushButton>("btCancel", "Cancel");
        btHelp = named<QPushButton>("btHelp", "&Help");
        btBrowse = named<QPushButton>("btBrowse", "&Browse...");
        btBrowse->setToolTip(QStringLiteral("Choose a file"));
        btPercent = named<QPushButton>("btPercent", "%s");
        // A null text makes named skip setText, which is how controls without a caption are built.
        edKind = named<QComboBox>("edKind", nullptr);
        edKind->addItems({QStringLiteral("Server"), QStringLiteral("Workstation")});
        edKind->setToolTip(QStringLiteral("Kind of device"));
        edEncoding = named<QComboBox>("edEncoding", nullptr);
        edEncoding->addItems({QStringLiteral("UTF-8")});
        edOptions = named<QListWidget>("edOptions", nullptr);
        for (const char *t : {"Ping", "Notify"}) {
            auto *item = new QListWidgetItem(QString::fromUtf8(t), edOptions);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The count is already 1 once the first item exists, so "Ping" starts checked and
            // "Notify" unchecked; the translation test checks that these states survive renaming.
            item->setCheckState(edOptions->count() == 1 ? Qt::Checked : Qt::Unchecked);
        }
        cbActive = named<QCheckBox>("cbActive", "&Active");
        cbActive->setToolTip(QStringLiteral("Line one\nLine two"));
        rgMode = named<QGroupBox>("rgMode", nullptr);
        rgMode->setTitle(QStringLiteral("Mode"));
        // The radio buttons have no object name of their own; the translation test still expects
        // the first one translated and the second kept.
        rbFast = new QRadioButton(QStringLiteral("Fast"), rgMode);
        rbSlow = new QRadioButton(QStringLiteral("Slow"), rgMode);
        edFile = named<QLineEdit>("edFile", nullptr);
        // The filter is one pipe-separated string of description and pattern pairs, and the
        // translation test expects it replaced as a whole.
        edFile->setProperty("filter", QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"));
        actRefresh = action("actRefresh", "&Refresh", "");
        actRefresh->setToolTip(QStringLiteral("Refresh the list"));
        // The "category" property is set only for this action; the main-window block writes it
        // without the window prefix, while actForum, which has no category, is left out.
        actHelpIndex = action("actHelpIndex", "&Contents", "Help");
        actForum = action("actForum", "&Forum", "");
        named<QTextEdit>("edNotes", nullptr)->setPlainText(QStringLiteral("data, not design"));
        new QLabel(QStringLiteral("unnamed"), &dlg);
    }

    // The requires-expression inside if constexpr drops the setText call at compile time for types
    // that lack it, such as QComboBox and QListWidget; for those, the text argument is ignored.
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
    // Creates the action parented to dlg without adding it to any menu. category must not be null,
    // since its first character is read, and an empty string means no category property.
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

TEST(LanguageTable, FormBlockMatchesGoldenFile)
{
    TTestDialog d;
    QStringList lines;
    // false writes the block of an ordinary window, with its caption line.
    FillFromForm(lines, &d.dlg, false);
    EXPECT_EQ(joinCrLf(lines), readBytes(fixture(QStringLiteral("foundation/lng_form_expected.lng"))));

    // In the main window's block there is no caption line, and help actions
    // are written without the window prefix.
    QStringList main;
    FillFromForm(main, &d.dlg, true);
    EXPECT_FALSE(main.join(u'\n').contains(QStringLiteral("TestForm.Caption")));
    // A line is its key padded with spaces to 50 characters, followed by " = " and the value.
    EXPECT_TRUE(main.contains(QStringLiteral("actHelpIndex.Caption").leftJustified(50)
                              + QStringLiteral(" = &Contents")));
    EXPECT_FALSE(main.join(u'\n').contains(QStringLiteral("actForum")));
}

TEST(LanguageTable, FormTranslatedFromFileKeepsMissingKeys)
{
    TTestDialog d;
    TStrHolder table;
    ASSERT_TRUE(table.LoadFile(fixture(QStringLiteral("foundation/lng_form_translation.lng"))));
    ProcessForm(table, &d.dlg);

    EXPECT_EQ(d.dlg.windowTitle(), QStringLiteral("Dialogue d'essai"));
    EXPECT_EQ(d.btOK->text(), QStringLiteral("Valider"));        // the message "OK"
    // Keys missing from the translation file leave texts, tooltips and item texts as they were.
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
    // The translated tooltip is expected with a CRLF line break.
    EXPECT_EQ(d.actRefresh->toolTip(), QStringLiteral("Actualiser\r\nla liste"));
}


// Column titles are keys of the window only where the window says they are
// its own texts: titles taken from messages stay with their messages, so an
// older file's translated message is not overridden by a new English key.
// A command shown in two menus is one key.
TEST(LanguageTable, OwnColumnTitlesAndSharedCommandsHaveOneKeyEach)
{
    QDialog dlg;
    dlg.setObjectName(QStringLiteral("ListsForm"));
    dlg.setWindowTitle(QStringLiteral("Lists"));
    auto *own = new QTreeWidget(&dlg);
    own->setObjectName(QStringLiteral("edStats"));
    own->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Count")});
    // Only edStats and edValues are marked as owning their column titles, while edFound's titles
    // count as messages.
    SetOwnColumnTitles(own);
    auto *fromMessages = new QTreeWidget(&dlg);
    fromMessages->setObjectName(QStringLiteral("edFound"));
    fromMessages->setHeaderLabels({QStringLiteral("IP address"), QStringLiteral("Name")});
    auto *table = new QTableWidget(0, 2, &dlg);
    table->setObjectName(QStringLiteral("edValues"));
    table->setHorizontalHeaderLabels({QStringLiteral("Value"), QStringLiteral("Unit")});
    // edValues is marked as well but has its header hidden, and the expected keys carry no
    // edValues line.
    table->horizontalHeader()->hide();
    SetOwnColumnTitles(table);
    // Both menus hold an action with the same object name, and one Caption key is expected to
    // serve both.
    for (const char *menuName : {"menuMain", "menuPopup"}) {
        auto *menu = new QMenu(&dlg);
        menu->setObjectName(QLatin1String(menuName));
        menu->addAction(QStringLiteral("&Licenses Total..."))->setObjectName(QStringLiteral("actLicenses"));
    }

    QStringList lines;
    FillFromForm(lines, &dlg, false);
    QStringList keys;
    for (const QString &line : lines)
        keys << LanguageUnit::LineKey(line);
    // Lines for which LineKey returns an empty string are dropped, leaving only real keys.
    keys.removeAll(QString());
    EXPECT_EQ(keys, (QStringList{"ListsForm.Caption", "ListsForm.edStats.Column0", "ListsForm.edStats.Column1",
                                 "ListsForm.actLicenses.Caption"}));

    TStrHolder strings;
    // The edFound key is loaded on purpose, and the check below shows that it is not applied to
    // titles taken from messages.
    strings.LoadLines({QStringLiteral("ListsForm.edStats.Column1 = Anzahl"), QStringLiteral("ListsForm.edFound.Column0 = IP"),
                       QStringLiteral("ListsForm.actLicenses.Caption = &Lizenzen...")});
    ProcessForm(strings, &dlg);
    // No Column0 key was loaded, so the first own title keeps its English text.
    EXPECT_EQ(own->headerItem()->text(0), QStringLiteral("Type"));
    EXPECT_EQ(own->headerItem()->text(1), QStringLiteral("Anzahl"));
    EXPECT_EQ(fromMessages->headerItem()->text(0), QStringLiteral("IP address"));
    for (QMenu *menu : dlg.findChildren<QMenu *>())
        EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("&Lizenzen..."));
}

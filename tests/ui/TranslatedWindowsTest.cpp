// A translator reaches every text a user sees: the language file that
// "/updatelng" writes is taken with every text marked, chosen as the
// program's language, and every window of the program is opened offscreen;
// a visible text without the mark is one no key reaches.
#include "LanguageForms.h"
#include "LanguageUnit.h"
#include "MainWindowTestUtil.h"
#include "GroupUnit.h"
#include "InventoryConfigUnit.h"
#include "MainActions.h"
#include "MapsUnit.h"
#include "PictureExport.h"
#include "PrintUnit.h"
#include "ControlsUnit.h"
#include "ProductUnit.h"
#include "QtUiHost.h"
#include "SharewickAPIUnit.h"
#include "SharewickForm.h"
#include "SharewickOptionsDialog.h"
#include "SharewickUnit.h"
#include "ToolBarCfgUnit.h"
#include "WindowTestUtil.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

using namespace uitest;

namespace {

const QString kMark = QStringLiteral("\u00a7");

// The keys of a language file "/updatelng" writes, in a fresh program folder.
QStringList UpdateLngOutput(const Sandbox &box, const QProcessEnvironment &env, QString *log = nullptr)
{
    box.write(QStringLiteral("Languages/Fresh.lng"), QByteArray());
    QProcess p;
    Start(p, env, {QStringLiteral("/updatelng"), QStringLiteral("--home"), box.home()});
    if (!WaitEnd(p) || p.exitCode() != 0) {
        ADD_FAILURE() << "updatelng: " << p.readAllStandardError().toStdString();
        return {};
    }
    if (log)
        *log = QString::fromUtf8(p.readAllStandardError());
    QStringList lines;
    EXPECT_TRUE(LanguageUnit::ReadLines(box.home() + QStringLiteral("/Languages/Fresh.lng"), lines));
    return lines;
}

// A value with the mark: a file filter ("Text files|*.txt|All files|*") has
// each description marked, as each is an entry of a picker's list.
QString Marked(const QString &value)
{
    static const QRegularExpression masks(QStringLiteral("^[^\\s|]*\\*[^\\s|]*$"));
    QStringList parts = value.split(u'|');
    bool filter = parts.size() >= 2 && parts.size() % 2 == 0;
    for (qsizetype i = 1; filter && i < parts.size(); i += 2)
        filter = masks.match(parts.at(i).trimmed()).hasMatch();
    if (!filter)
        return kMark + value;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        parts[i] = kMark + parts.at(i);
    return parts.join(u'|');
}

std::set<QString> LanguageFileKeys(const QStringList &lines)
{
    std::set<QString> keys;
    for (const QString &line : lines) {
        const QString key = LanguageUnit::LineKey(line);
        if (!key.isEmpty())
            keys.insert(key);
    }
    return keys;
}

QProcessEnvironment EnvWithoutDisplay(QProcessEnvironment env)
{
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(v));
    return env;
}

// One text a user can see, and where.
struct TShownText {
    QString Where;
    QString Text;
};

// Every text of a window a user can read: its title, the texts of its
// controls, their hints, column headers, tabs, menus and the status bar.
class TTextCollector {
public:
    QList<TShownText> Seen;

    void Window(QWidget *w)
    {
        window_ = w->objectName();
        add(QStringLiteral("title"), w->windowTitle());
        for (QAction *a : w->actions())
            action(a, QStringLiteral("action"));
        const QList<QWidget *> children = w->findChildren<QWidget *>();
        for (QWidget *c : children)
            control(c);
    }

private:
    QString window_;
    QSet<QAction *> actionsSeen_;

    void add(const QString &where, const QString &text)
    {
        Seen.append({window_ + u'.' + where, text});
    }
    static QString nameOf(const QObject *o)
    {
        return o->objectName().isEmpty() ? QLatin1String(o->metaObject()->className()) : o->objectName();
    }

    void action(QAction *a, const QString &where)
    {
        // A hidden command is no text on screen (the forum entry).
        if (actionsSeen_.contains(a) || a->isSeparator() || !a->isVisible())
            return;
        actionsSeen_.insert(a);
        const QString here = where + u'/' + nameOf(a);
        if (QMenu *m = a->menu()) {
            add(here + QStringLiteral(" menu"), m->title());
            for (QAction *sub : m->actions())
                action(sub, here);
            return;
        }
        add(here, a->text());
        add(here + QStringLiteral(" hint"), a->toolTip());
    }

    void control(QWidget *c)
    {
        const QString name = nameOf(c);
        if (auto *menu = qobject_cast<QMenu *>(c)) {
            add(name + QStringLiteral(" menu"), menu->title());
            for (QAction *a : menu->actions())
                action(a, name);
            return;
        }
        if (auto *bar = qobject_cast<QMenuBar *>(c)) {
            for (QAction *a : bar->actions())
                action(a, QStringLiteral("menubar"));
            return;
        }
        for (QAction *a : c->actions())
            action(a, name + QStringLiteral(" context"));
        add(name + QStringLiteral(" hint"), c->toolTip());
        if (auto *l = qobject_cast<QLabel *>(c)) {
            add(name, l->text());
        } else if (auto *tb = qobject_cast<QToolButton *>(c); tb && tb->defaultAction()) {
            action(tb->defaultAction(), name);
        } else if (auto *b = qobject_cast<QAbstractButton *>(c)) {
            add(name, b->text());
        } else if (auto *g = qobject_cast<QGroupBox *>(c)) {
            add(name, g->title());
        } else if (auto *t = qobject_cast<QTabBar *>(c)) {
            for (int i = 0; i < t->count(); ++i) {
                add(name + QStringLiteral(" tab %1").arg(i), t->tabText(i));
                add(name + QStringLiteral(" tab hint %1").arg(i), t->tabToolTip(i));
            }
        } else if (auto *tw = qobject_cast<QTreeWidget *>(c)) {
            if (!tw->isHeaderHidden())
                for (int i = 0; i < tw->columnCount(); ++i)
                    add(name + QStringLiteral(" column %1").arg(i), tw->headerItem()->text(i));
            for (QTreeWidgetItemIterator it(tw); *it; ++it)
                add(name + QStringLiteral(" row"), (*it)->text(0));
        } else if (auto *lw = qobject_cast<QListWidget *>(c)) {
            for (int i = 0; i < lw->count(); ++i)
                add(name + QStringLiteral(" row"), lw->item(i)->text());
        } else if (auto *table = qobject_cast<QTableWidget *>(c)) {
            if (!table->horizontalHeader()->isHidden())
                for (int i = 0; i < table->columnCount(); ++i)
                    if (QTableWidgetItem *h = table->horizontalHeaderItem(i))
                        add(name + QStringLiteral(" column %1").arg(i), h->text());
        } else if (auto *e = qobject_cast<QLineEdit *>(c)) {
            add(name + QStringLiteral(" placeholder"), e->placeholderText());
        } else if (auto *s = qobject_cast<QAbstractSpinBox *>(c)) {
            add(name + QStringLiteral(" special"), s->specialValueText());
        } else if (auto *bar = qobject_cast<QStatusBar *>(c)) {
            add(name, bar->currentMessage());
        }
    }
};

// Texts that carry no words: numbers, times, punctuation.
bool HasNoWords(const QString &text)
{
    static const QRegularExpression letters(QStringLiteral("[A-Za-z]{2,}"));
    return !letters.match(text).hasMatch();
}

class TranslatedWindowsTest : public TLanguageWindowTest {
protected:
    // Texts without the mark, apart from names: the product's, the data's,
    // and texts a user types as they stand.
    QStringList Unmarked(const QList<TShownText> &seen) const
    {
        QStringList found;
        for (const TShownText &s : seen) {
            if (s.Text.contains(kMark) || HasNoWords(s.Text) || Names.contains(s.Text) || IsName(s))
                continue;
            found << s.Where + QStringLiteral(": \"") + s.Text + u'"';
        }
        found.removeDuplicates();
        return found;
    }
    QStringList Names{
        // The product and the map the window opened (title and tab).
        QStringLiteral("Tarnwell Vantel [Demo.map]"), QStringLiteral("Demo"), Product::Name,
        // An acronym no language translates.
        QStringLiteral("BIOS")};

    static bool IsName(const TShownText &s)
    {
        static const QRegularExpression tableName(QStringLiteral("^[A-Z]+(_[A-Z]+)*$"));
        // The fields a message takes ("%Time") go into the text as written.
        if (s.Text.startsWith(u'%'))
            return true;
        // The tables of the database export are named as the database has them.
        if (s.Where.startsWith(QLatin1String("InventoryADOForm.")) && tableName.match(s.Text).hasMatch())
            return true;
        // The font button describes the font chosen.
        if (s.Where.contains(QLatin1String("Font")) && s.Text.contains(QLatin1String(" pt")))
            return true;
        // The device types are the user's own list.
        for (const TGroup *g : GroupUnit::Groups())
            if (s.Text == g->Name)
                return true;
        // Lists of the user's own entries, from the settings files: the
        // languages (files by name), external commands, line types, ports,
        // journals, hardware left out of the history, user-defined values.
        static const QStringList dataLists = {
            "CfgForm.edLanguages row", "CfgForm.edExtCmds row", "CfgForm.edLines row", "ScanForm.edPortsList row",
            "InventoryConfigForm.edLanguages row", "InventoryConfigForm.edMenu row", "InventoryConfigForm.edJournals row",
            "InventoryConfigForm.edHWExceptions row", "InventoryConfigForm.edAPForUsers row",
            "InventoryConfigForm.edAPForComputers row"};
        return dataLists.contains(s.Where);
    }
};

// The same keys with a display and without one: "/updatelng" with a display
// writes the blocks from the program's own window, without one from a window
// made only for that, and the Language page of a started program from its
// window with the settings read; a key only one of them has would be
// deleted, with its translation, from a translator's file by another.
TEST_F(TranslatedWindowsTest, UpdateLngWritesTheSameKeysWithAndWithoutDisplay)
{
    QString log;
    const std::set<QString> without = LanguageFileKeys(UpdateLngOutput(box_, EnvWithoutDisplay(box_.env()), &log));
    // A translator's run shows no notes meant for the program's developers
    // (a control the writer does not know: "Window.control (class)").
    static const QRegularExpression developerNote(QStringLiteral("^\\w+\\.\\w+ \\(\\w+\\)$"),
                                                  QRegularExpression::MultilineOption);
    EXPECT_FALSE(developerNote.match(log).hasMatch()) << log.toStdString();
    // With a display the window and its core are made and joined as the
    // program's start makes them; "/updatelng" ends before the settings.
    // The desktop may have a tray or not.
    LanguageUnit::Init();
    std::set<QString> withDisplay, withTray;
    for (const bool tray : {false, true}) {
        TQuorvelMainForm form;
        if (tray)
            form.CreateTrayIcon();
        TQuorvelMainCore core(&form, false);
        Wiring::Wire(core, &form);
        (tray ? withTray : withDisplay) = LanguageFileKeys(form.CurrentLngList());
        Wiring::Unwire(core, &form);
    }
    // The Language page of a started program writes from its window, with
    // the settings (the device types, ports, ...) read and a status shown.
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_FALSE(form_->StatusPanel->text().isEmpty());
    const std::set<QString> started = LanguageFileKeys(form_->CurrentLngList());

    ASSERT_GT(without.size(), 1000u);
    EXPECT_TRUE(without.count(QStringLiteral("QuorvelMainForm.OpenQuorvel1.Caption")));
    for (const auto &[name, keys] : {std::pair{"with a display", withDisplay}, std::pair{"with a tray", withTray},
                                     std::pair{"started", started}}) {
        QStringList onlyHere, onlyWithout;
        for (const QString &k : keys)
            if (!without.count(k))
                onlyHere << k;
        for (const QString &k : without)
            if (!keys.count(k))
                onlyWithout << k;
        EXPECT_TRUE(onlyHere.isEmpty()) << name << ": " << onlyHere.join(u' ').toStdString();
        EXPECT_TRUE(onlyWithout.isEmpty()) << name << ": " << onlyWithout.join(u' ').toStdString();
    }
}

// A text that holds a value of the computer it runs on (the credentials
// file of the share watcher, in the program folder) is written with a place
// for the value: a file written in one program folder and used in another
// names the other's file.
TEST_F(TranslatedWindowsTest, LanguageFileMadeInOneFolderServesAnother)
{
    const QStringList lines = UpdateLngOutput(box_, EnvWithoutDisplay(box_.env()));
    const QString key = QStringLiteral("SharewickOptionsDialog.lbAuthFile.Caption");
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const QString &l) { return LanguageUnit::LineKey(l) == key; });
    ASSERT_NE(line, lines.end());
    EXPECT_FALSE(line->contains(box_.home())) << line->toStdString();

    Sandbox other;
    ASSERT_TRUE(LanguageUnit::WriteLines(other.home() + QStringLiteral("/Languages/Copied.lng"), lines));
    SetProgramFolder(other.home());
    LanguageUnit::Init();
    ASSERT_TRUE(SetLanguage(QStringLiteral("Copied")));
    TSharewickOptionsDialog dialog;
    const QString shown = dialog.findChild<QLabel *>(QStringLiteral("lbAuthFile"))->text();
    EXPECT_TRUE(shown.contains(other.home() + QStringLiteral("/Sharewick.auth"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(box_.home())) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("%s"))) << shown.toStdString();
}

TEST_F(TranslatedWindowsTest, EveryVisibleTextOfEveryWindowComesFromTheLanguage)
{
    // Every value of the fresh file marked, chosen as the language.
    QStringList lines = UpdateLngOutput(box_, EnvWithoutDisplay(box_.env()));
    ASSERT_GT(lines.size(), 1000);
    for (QString &line : lines) {
        const QString key = LanguageUnit::LineKey(line);
        if (!key.isEmpty())
            line = key + QStringLiteral(" = ") + Marked(line.mid(line.indexOf(u'=') + 1).trimmed());
    }
    ASSERT_TRUE(LanguageUnit::WriteLines(box_.home() + QStringLiteral("/Languages/Mark.lng"), lines));
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n Language=Mark\r\n");
    CopyPictures();

    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_EQ(CurrentLanguage, QStringLiteral("Mark"));
    // The computer the inventory shows.
    Names << InventoryConfigUnit::LocalHostName();
    form_->show();
    QCoreApplication::processEvents();
    // The window's half-second round brings its hints up to date.
    form_->TimerCheckTimer();

    QStringList failures;
    const auto check = [&](QWidget *w) {
        TTextCollector c;
        c.Window(w);
        // A window with pages shows its title for each page.
        for (QTabWidget *tabs : w->findChildren<QTabWidget *>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                c.Seen.append({w->objectName() + QStringLiteral(".title on page %1").arg(i), w->windowTitle()});
            }
        }
        failures << Unmarked(c.Seen);
    };
    check(form_.get());

    {
        std::unique_ptr<QWidget> toolBars(new TToolBarCfgForm(form_->Actions));
        check(toolBars.get());
    }
    // The boxes, the input box and the file pickers as the desktop shows
    // them: the title, every text and every file type of the list.
    TQtUiHost qtHost;
    // Checks the next modal window, and marks it seen.
    const auto checkNextModal = [&](const QString &where, bool &seen) {
        testutil::OnNextModal([&failures, &seen, where, this](QDialog &d) {
            TTextCollector c;
            // A file picker is Qt's own, with Qt's texts: the program
            // gives its title and its file types.
            if (auto *files = qobject_cast<QFileDialog *>(&d)) {
                c.Seen.append({QStringLiteral("title"), d.windowTitle()});
                for (const QString &f : files->nameFilters())
                    c.Seen.append({QStringLiteral("file type"), f});
            } else {
                c.Window(&d);
            }
            for (TShownText &t : c.Seen)
                t.Where = where + u'.' + t.Where;
            failures << Unmarked(c.Seen);
            seen = true;
            d.reject();
        });
    };
    const auto checkModal = [&](const QString &where, const std::function<void()> &open) {
        bool seen = false;
        checkNextModal(where, seen);
        SetUiHost(&qtHost);
        open();
        SetUiHost(&host_);
        EXPECT_TRUE(seen) << qPrintable(where);
    };
    const QString text = Msg(QStringLiteral("ThereAreChanges"));
    checkModal(QStringLiteral("information box"), [&] { UiHost().ShowInfo(text); });
    checkModal(QStringLiteral("error box"), [&] { UiHost().ShowError(text); });
    checkModal(QStringLiteral("question"), [&] { UiHost().AskYesNo(text); });
    checkModal(QStringLiteral("question with Cancel"), [&] { UiHost().AskYesNoCancel(text); });
    checkModal(QStringLiteral("find"), [&] { form_->Actions->GetActionByName(QStringLiteral("actFind"))->trigger(); });
    checkModal(QStringLiteral("picture export"), [] { PictureExport::DoExport(); });
    // Without a printer the pages go into a PDF file.
    PrintUnit::PrinterInstalledHook.Install([] { return false; });
    bool pdfSeen = false;
    testutil::OnNextModal([&](QDialog &printForm) {
        // The file picker comes once the print dialog is done.
        printForm.accept();
        checkNextModal(QStringLiteral("print to PDF"), pdfSeen);
    });
    SetUiHost(&qtHost);
    PrintUnit::Print();
    SetUiHost(&host_);
    EXPECT_TRUE(pdfSeen);
    PrintUnit::PrinterInstalledHook.Install(nullptr);
    // Buttons that open a file picker, besides the file edits.
    const QStringList pickerButtons = {QStringLiteral("ExportToSQLForm.btSQLFile")};
    QStringList pickersSeen;

    QPrinter printer;
    for (const auto &make : ProgramWindowMakers(*MapsUnit::CurrentMap(), printer)) {
        std::unique_ptr<QWidget> w(make());
        w->show();
        QCoreApplication::processEvents();
        check(w.get());
        for (TFileEdit *edit : w->findChildren<TFileEdit *>()) {
            const QString where = w->objectName() + u'.' + edit->objectName();
            checkModal(where, [edit] { edit->BrowseFile(); });
            pickersSeen << where;
        }
        for (const QString &name : pickerButtons) {
            if (name.section(u'.', 0, 0) != w->objectName())
                continue;
            auto *button = w->findChild<QAbstractButton *>(name.section(u'.', 1));
            ASSERT_NE(button, nullptr) << qPrintable(name);
            checkModal(name, [button] { button->click(); });
            pickersSeen << name;
        }
        w->hide();
    }
    for (const char *picker : {"AddEventForm.edSoundFile", "AddEventForm.edApplication",
                               "ExternalCommandCfgForm.edApplication", "DeviceCfgDialog.edImageFileName",
                               "CfgGroupForm.edMainImageFileName", "ExportToSQLForm.btSQLFile"})
        EXPECT_TRUE(pickersSeen.contains(QLatin1String(picker))) << picker << ": " << qPrintable(pickersSeen.join(u' '));

    // The share watcher: the rows of its information panel, its status line,
    // and what its error box says of the server's tools, also when a listing
    // on a worker found it.
    {
        TRawListing listing;
        listing.Shares.push_back({QStringLiteral("docs"), QStringLiteral("/nonexistent/docs")});
        TRawSession session;
        session.ComputerName = QStringLiteral("10.0.0.7");
        session.UserName = QStringLiteral("anna");
        session.OpenCount = 1;
        listing.Sessions.push_back(session);
        TRawConnection connection;
        connection.UserName = session.UserName;
        connection.NetName = session.ComputerName;
        connection.Share = 0;
        connection.OpenCount = 1;
        listing.Connections.push_back(connection);
        listing.Files.push_back({QStringLiteral("/nonexistent/docs/a.txt"), PermRead | PermWrite | PermExecute,
                                 session.UserName, QStringLiteral("docs"), QStringLiteral("/nonexistent/docs")});
        SharewickUnit::Process(listing);
        SharewickUnit::Process(listing);
        TSharewickForm watcher;
        QList<TShownText> seen{{QStringLiteral("SharewickForm.lbStatus"), watcher.lbStatus->text()}};
        const QStringList connectionPath{QStringLiteral("10.0.0.7 (anna)")};
        for (const QStringList &path : {connectionPath, connectionPath + QStringList{QStringLiteral("docs")},
                                        connectionPath + QStringList{QStringLiteral("docs"),
                                                                     QStringLiteral("/nonexistent/docs/a.txt")}}) {
            EXPECT_TRUE(watcher.SelectPath(0, path)) << qPrintable(path.join(u'/'));
            for (int i = 0; i < watcher.edInfo->topLevelItemCount(); ++i)
                seen.append({QStringLiteral("SharewickForm.edInfo row"), watcher.edInfo->topLevelItem(i)->text(0)});
        }
        EXPECT_EQ(watcher.edInfo->topLevelItemCount(), 3);
        // The rights are words, the rest of the values data.
        if (watcher.edInfo->topLevelItemCount() == 3)
            seen.append({QStringLiteral("SharewickForm.edInfo rights"), watcher.edInfo->topLevelItem(2)->text(1)});
        const int statuses[] = {SharewickStatus::Ok,           SharewickStatus::FileNotFound,
                                SharewickStatus::AccessDenied, SharewickStatus::NotSupported,
                                SharewickStatus::ServerNotStarted, SharewickStatus::NoSuchSession,
                                SharewickStatus::TimedOut};
        for (int status : statuses)
            seen.append({QStringLiteral("share watcher status %1").arg(status), SharewickAPIUnit::StatusText(status)});
        seen.append({QStringLiteral("share watcher: tools need root"), SharewickAPIUnit::LocalToolsNeedRootText()});
        SharewickAPIUnit::TakeStatusTexts();
        QString onWorker;
        std::unique_ptr<QThread> worker(QThread::create(
            [&onWorker] { onWorker = SharewickAPIUnit::StatusText(SharewickStatus::ServerNotStarted); }));
        worker->start();
        worker->wait();
        seen.append({QStringLiteral("share watcher status on a worker"), onWorker});
        failures << Unmarked(seen);
    }
    // The discovery wizard as its command opens it, and the status meanwhile.
    bool wizardSeen = false;
    testutil::OnNextModal([&](QDialog &wizard) {
        check(&wizard);
        failures << Unmarked({{QStringLiteral("QuorvelMainForm.status during the wizard"), form_->StatusPanel->text()}});
        wizardSeen = true;
        wizard.reject();
    });
    form_->Actions->GetActionByName(QStringLiteral("actWizard"))->trigger();
    EXPECT_TRUE(PumpUntil([&] { return wizardSeen; }, 10000));

    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " texts without a key:\n"
                                    << failures.join(u'\n').toStdString();
}

} // namespace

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
#include "AboutUnit.h"
#include "DeviceClassUnit.h"
#include "ExecuteUnit.h"
#include "IcmpSocket.h"
#include "LaunchRecorder.h"
#include "MapEditing.h"
#include "OptionsDialog.h"
#include "GroupCfgUnit.h"
#include "PluginsFormUnit.h"
#include "ResolveUnit.h"
#include "Service.h"
#include "TraceRoutePanel.h"
#include "TraceRouteUnit.h"
#include "../platform/IcmpTestNet.h"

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
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>

#include <netdb.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Every word of a value marked, so that a text put together in code (a
// frame and its reason, a description and its parts) shows an unmarked word
// wherever a piece came from no key. Placeholders ("%s") and file masks
// stay as they are.
QString MarkedWords(const QString &value)
{
    static const QRegularExpression word(QStringLiteral("[^ |]+"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    QString out;
    qsizetype at = 0;
    for (auto it = word.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += value.mid(at, m.capturedStart() - at);
        const QString token = m.captured();
        if (token.contains(letter) && !token.contains(u'%') && !token.contains(u'*'))
            out += kMark;
        out += token;
        at = m.capturedEnd();
    }
    return out + value.mid(at);
}

// The words of a shown text that came from no key: the data it names (paths,
// names, the system's own words) taken out, a word whose first letter has
// no mark before it. A text without any mark is all unmarked.
QStringList UnmarkedWords(QString text, QStringList data)
{
    if (!text.contains(kMark))
        return {text.isEmpty() ? QStringLiteral("(no text)") : text};
    // Longest first: a path goes before a name inside it.
    std::sort(data.begin(), data.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &d : data)
        if (!d.isEmpty())
            text.replace(d, QStringLiteral(" "));
    static const QRegularExpression word(QStringLiteral("\\S+"));
    static const QRegularExpression letters(QStringLiteral("[A-Za-z]{2,}"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString token = it.next().captured();
        if (!letters.match(token).hasMatch())
            continue;
        const qsizetype mark = token.indexOf(kMark);
        if (mark < 0 || mark > token.indexOf(letter))
            found << token;
    }
    return found;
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
        } else if (auto *combo = qobject_cast<QComboBox *>(c)) {
            // Items the program fills as it runs (drivers of this computer)
            // are data.
            const QVariant dataFrom = combo->property("dataItemsFrom");
            const int designed = dataFrom.isValid() ? dataFrom.toInt() : combo->count();
            for (int i = 0; i < std::min(designed, combo->count()); ++i)
                add(name + QStringLiteral(" item"), combo->itemText(i));
        } else if (auto *toolBar = qobject_cast<QToolBar *>(c)) {
            add(name + QStringLiteral(" title"), toolBar->windowTitle());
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
    // "Languages/Mark.lng": the file "/updatelng" writes, each value marked.
    void WriteMarkedLanguage(QString (*mark)(const QString &))
    {
        QStringList lines = UpdateLngOutput(box_, EnvWithoutDisplay(box_.env()));
        ASSERT_GT(lines.size(), 1000);
        for (QString &line : lines) {
            const QString key = LanguageUnit::LineKey(line);
            if (!key.isEmpty())
                line = key + QStringLiteral(" = ") + mark(line.mid(line.indexOf(u'=') + 1).trimmed());
        }
        ASSERT_TRUE(LanguageUnit::WriteLines(box_.home() + QStringLiteral("/Languages/Mark.lng"), lines));
    }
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
        // A character set's name.
        QStringLiteral("KOI8")};

    static bool IsName(const TShownText &s)
    {
        static const QRegularExpression tableName(QStringLiteral("^[A-Z]+(_[A-Z]+)*$"));
        // The fields a message takes ("%Time") go into the text as written.
        if (s.Text.startsWith(u'%'))
            return true;
        // The tables of the database export are named as the database has them.
        if (s.Where.startsWith(QLatin1String("InventoryADOForm.")) && tableName.match(s.Text).hasMatch())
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
    ASSERT_NO_FATAL_FAILURE(WriteMarkedLanguage(Marked));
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

// Texts put together in code reach the user from the language piece by
// piece: with every word of the language file marked, every word of the
// boxes of the service buttons, of starting programs and the desktop's
// opener, of Our Products, of the trace route panel and the ICMP error, of
// the font button, the polling chooser, the E-mail encodings, the hardware
// classes, the tool bars and "/updatelng" carries the mark, apart from the
// data it names.
TEST_F(TranslatedWindowsTest, EveryTextPutTogetherInCodeComesFromTheLanguage)
{
    ASSERT_NO_FATAL_FAILURE(WriteMarkedLanguage(MarkedWords));
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n Language=Mark\r\n MapFile=Maps\\Local.map\r\n EditMode=0\r\n");
    box_.write(QStringLiteral("Maps/Local.map"),
               "[Device0]\r\n Name=Here\r\n Group=1\r\n ID=1\r\n Address=127.0.0.1\r\n Left=40\r\n Top=40\r\n"
               "[Device1]\r\n Name=Nowhere\r\n Group=1\r\n ID=2\r\n Address=nowhere.test\r\n Left=300\r\n Top=40\r\n");
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_EQ(CurrentLanguage, QStringLiteral("Mark"));
    Config::Values().ResolveTraceRouteHostNames = false;

    struct TRow {
        QString Where;
        QString Text;
        QStringList Data;  // what the text names: taken out before the check
    };
    QList<TRow> rows;
    const QString noSuchFile = QString::fromLocal8Bit(std::strerror(ENOENT));
    // The text of the box a step shows (without the recording's "Error: ").
    const auto boxOf = [this](const std::function<void()> &step) {
        host_.Calls.clear();
        step();
        PumpUntil([this] { return !host_.Calls.isEmpty(); }, 30000);
        return host_.Calls.value(0).section(QStringLiteral(": "), 1);
    };

    // Options > Service: the outcome of each button, and why nothing was done.
    const passwd *me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const QString myName = QString::fromLocal8Bit(me->pw_name);
    MapsUnit::CurrentMap()->Appearance.NameFont.styles = fsBold | fsItalic | fsUnderline | fsStrikeOut;
    TCfgForm options;
    const QString units = box_.home() + QStringLiteral("/units");
    const QString blocked = box_.home() + QStringLiteral("/blocked");
    ASSERT_TRUE(QDir().mkpath(units));
    // A folder where the unit file should be: it can be neither written nor removed.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/QVService.service")));
    const QString unit = units + QStringLiteral("/QVService.service");
    const auto service = [&](const QString &user, const QString &unitDir, QPushButton *button) {
        TCommandLine cmd;
        cmd.UnitDir = unitDir;
        cmd.User = user;
        EntryUnit::SetCommandLine(cmd);
        return boxOf([button] { button->click(); });
    };
    const QString service_ = QStringLiteral("QVService");
    rows.append({QStringLiteral("service installed"), service(myName, units, options.btInstallService), {service_, unit}});
    rows.append({QStringLiteral("service removed"), service(myName, units, options.btUninstallService), {service_, unit}});
    rows.append({QStringLiteral("no service to remove"), service(myName, units, options.btUninstallService), {unit}});
    rows.append({QStringLiteral("no account"), service(QStringLiteral("no-such-account-qv"), units, options.btInstallService),
                 {QStringLiteral("no-such-account-qv")}});
    rows.append({QStringLiteral("no account name"), service(QStringLiteral("a;b"), units, options.btInstallService),
                 {QStringLiteral("a;b")}});
    rows.append({QStringLiteral("no unit folder"), service(myName, box_.home() + QStringLiteral("/none"), options.btInstallService),
                 {box_.home() + QStringLiteral("/none")}});
    {
        const QString said = service(myName, blocked, options.btInstallService);
        // The system's reason follows the name of the file.
        rows.append({QStringLiteral("unit not written"), said.left(said.indexOf(blocked) + blocked.size() + 20), {blocked + QStringLiteral("/QVService.service")}});
    }
    rows.append({QStringLiteral("unit not removed"), service(myName, blocked, options.btUninstallService),
                 {blocked + QStringLiteral("/QVService.service")}});
    EntryUnit::SetCommandLine(TCommandLine());
    {
        // The account the service would run as, and the program folder.
        QTemporaryDir open(QStringLiteral("/tmp/qv.XXXXXX"));
        QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const QString closed = open.path() + QStringLiteral("/closed");
        ASSERT_TRUE(QDir().mkpath(closed + QStringLiteral("/inner")));
        QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString nobody = QStringLiteral("nobody");
        QString error, user, text;
        Service::AccountCanWrite(QStringLiteral("/nonexistent-qv"), myName, &error);
        rows.append({QStringLiteral("no program folder"), error, {QStringLiteral("/nonexistent-qv")}});
        Service::AccountCanWrite(closed, nobody, &error);
        rows.append({QStringLiteral("program folder not writable"), error, {nobody, closed}});
        Service::AccountCanWrite(closed + QStringLiteral("/inner"), nobody, &error);
        rows.append({QStringLiteral("program folder not reachable"), error, {nobody, closed + QStringLiteral("/inner"), closed}});
        TCommandLine cmd;
        Service::ServiceUser(cmd, QStringLiteral("/nonexistent-qv"), &user, &error);
        rows.append({QStringLiteral("owner unreadable"), error, {QStringLiteral("/nonexistent-qv")}});
        struct stat root {};
        if (::stat("/", &root) == 0 && root.st_uid == 0) {
            error.clear();
            Service::ServiceUser(cmd, QStringLiteral("/"), &user, &error);
            rows.append({QStringLiteral("folder of the superuser"), error, {}});
        }
        Service::UnitText(QStringLiteral("/opt/q\nuorvel"), box_.home(), myName, &text, &error);
        rows.append({QStringLiteral("control character"), error, {}});
    }

    // Starting programs and the desktop's opener.
    {
        const QString missing = QStringLiteral("/nonexistent-qv/program");
        rows.append({QStringLiteral("program not found"), boxOf([&] { RunReportingFailure(missing, {}); }), {missing, noSuchFile}});
        const QString plain = box_.home() + QStringLiteral("/plain.txt");
        box_.write(QStringLiteral("plain.txt"), "text");
        const QString said = boxOf([&] { RunReportingFailure(plain, {}); });
        // The system's reason follows the program's name.
        rows.append({QStringLiteral("program not started"), said.left(said.indexOf(plain) + plain.size() + 2), {plain}});
        rows.append({QStringLiteral("program failed"), boxOf([] { RunReportingFailure(QStringLiteral("/bin/false"), {}); }),
                     {DisplayFileName(QStringLiteral("/bin/false"))}});
        launchtest::Recorder launches;
        for (const char *status : {"1", "3", "4", "5"}) {
            qputenv("QUORVEL_TEST_EXIT_STATUS", status);
            rows.append({QStringLiteral("opener status ") + QLatin1String(status),
                         boxOf([&] { OpenDocument(plain, true); }), {DisplayFileName(plain)}});
        }
        // Help > Our Products through the kit's stub, with and without an opener.
        const QString stub = box_.home() + QStringLiteral("/Uninstal.exe");
        box_.write(QStringLiteral("Uninstal.exe"), testutil::readBytes(QStringLiteral(QUORVEL_BIN_DIR "/Uninstal.exe")));
        QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString page = QStringLiteral("http://www.quorvel.example/products.htm");
        qputenv("QUORVEL_TEST_EXIT_STATUS", "3");
        rows.append({QStringLiteral("our products, nothing to show it"), boxOf([] { AboutUnit::DisplayOurProducts(); }), {page}});
        qunsetenv("QUORVEL_TEST_EXIT_STATUS");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(box_.home() + QStringLiteral("/units")));
        rows.append({QStringLiteral("our products, no opener"), boxOf([] { AboutUnit::DisplayOurProducts(); }),
                     {page, QStringLiteral("xdg-open"), noSuchFile}});
        qputenv("PATH", path);
    }

    // The trace route panel: its first and last lines, also for a name that
    // finds no address.
    {
        TTraceRoutePanel *panel = form_->Editing->TraceRoute();
        TDevice *here = MapsUnit::CurrentMap()->Devices.FindByID(1);
        TDevice *nowhere = MapsUnit::CurrentMap()->Devices.FindByID(2);
        ASSERT_TRUE(here && nowhere);
        const Resolve::TLookupFn lookup = Resolve::SetLookupFunction([](const QString &, in_addr &, int &error) {
            error = EAI_NONAME;
            return false;
        });
        for (TDevice *device : {here, nowhere}) {
            here->SetSelected(device == here);
            nowhere->SetSelected(device == nowhere);
            form_->Actions->Dispatch(QStringLiteral("actTraceRoute"));
            // The last line is no hop.
            EXPECT_TRUE(PumpUntil([panel] {
                const QList<TTraceRouteData> &data = panel->Data();
                return !data.isEmpty() && !data.last().Header && data.last().Hop == 0 &&
                       (data.size() > 1 || data.last().Color == QColor(255, 0, 0));
            }, 30000));
            const QStringList data{device->Address, IcmpSocketSysctlCommand(), IcmpSocketSetcapCommand(),
                                   IcmpEngine::Instance().OpenFailure()};
            if (panel->edTraceRoute->count() > 0) {
                rows.append({QStringLiteral("trace route first line to ") + device->Address, panel->edTraceRoute->item(0)->text(), data});
                rows.append({QStringLiteral("trace route last line to ") + device->Address,
                             panel->edTraceRoute->item(panel->edTraceRoute->count() - 1)->text(), data});
            }
        }
        Resolve::SetLookupFunction(lookup);
    }

    // A button, a chooser, a list and captions.
    rows.append({QStringLiteral("font button"), options.btNameFont->text(),
                 {MapsUnit::CurrentAppearance().NameFont.name, QString::number(MapsUnit::CurrentAppearance().NameFont.size)}});
    {
        TPluginsForm chooser({});
        rows.append({QStringLiteral("plug-in chooser"), chooser.edPlugins->item(0)->text(), {}});
        // A device type polled by the built-in echo.
        TCfgGroupForm type;
        for (const TGroup *g : GroupUnit::Groups()) {
            if (!g->Plugin && g->PluginFile.isEmpty()) {
                type.Load(*g);
                rows.append({QStringLiteral("polling chooser"), type.edPlugin->text(), {}});
                break;
            }
        }
    }
    auto *encoding = options.findChild<QComboBox *>(QStringLiteral("edEncoding"));
    ASSERT_NE(encoding, nullptr);
    rows.append({QStringLiteral("E-mail encoding"), encoding->itemText(0), {}});
    rows.append({QStringLiteral("hardware class BIOS"), DeviceClassUnit::FindDeviceClass(QStringLiteral("BIOS"))->Caption, {}});
    for (QToolBar *bar : form_->findChildren<QToolBar *>())
        rows.append({QStringLiteral("tool bar ") + bar->objectName(), bar->windowTitle(), {}});

    // "/updatelng" in a folder whose settings choose the language.
    {
        Sandbox other;
        other.write(QStringLiteral("Languages/Mark.lng"), testutil::readBytes(box_.home() + QStringLiteral("/Languages/Mark.lng")));
        other.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n Language=Mark\r\n");
        QProcess p;
        Start(p, EnvWithoutDisplay(other.env()), {QStringLiteral("/updatelng"), QStringLiteral("--home"), other.home()});
        ASSERT_TRUE(WaitEnd(p));
        const QStringList said = QString::fromUtf8(p.readAllStandardError()).split(u'\n');
        const QString prefix = QStringLiteral("quorvel: info: ");
        const auto info = std::find_if(said.begin(), said.end(), [&](const QString &l) { return l.startsWith(prefix); });
        // The file it names is data.
        const QString file = other.home() + QStringLiteral("/Languages/Mark.lng: ");
        QString text = info == said.end() ? QString() : info->mid(prefix.size());
        if (text.startsWith(file))
            text = text.mid(file.size());
        rows.append({QStringLiteral("/updatelng"), text, {}});
    }

    // The ICMP error with its fixes, as a probe on a worker meets it: an
    // engine that can open no socket here (echo sockets admit no group).
    QString why;
    if (icmptest::FreshNamespace(false, &why)) {
        IcmpEngine closed(IcmpEngine::Backend::Datagram);
        TTraceRoute trace(QStringLiteral("127.0.0.1"), false, closed);
        trace.FreeOnTerminate = false;
        QStringList shown;
        QObject::connect(&trace, &TTraceRoute::OnStatus, [&](const TTraceRouteData &d) { shown << d.Text; });
        trace.start();
        EXPECT_TRUE(PumpUntil([&] { return trace.isFinished() && shown.size() >= 2; }, 30000));
        rows.append({QStringLiteral("no ICMP socket"), shown.value(1),
                     {closed.OpenFailure(), IcmpSocketSysctlCommand(), IcmpSocketSetcapCommand()}});
    } else if (testutil::InCI()) {
        ADD_FAILURE() << "no network namespace for the ICMP error, and CI must check it: " << qPrintable(why);
    } else {
        std::cerr << "[ note    ] the ICMP error is not checked: " << qPrintable(why) << '\n';
    }

    QStringList failures;
    for (const TRow &row : rows) {
        const QStringList words = UnmarkedWords(row.Text, row.Data);
        if (!words.isEmpty())
            failures << row.Where + QStringLiteral(": \"") + row.Text + QStringLiteral("\" (") + words.join(u' ') + u')';
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " texts with words from no key:\n"
                                    << failures.join(u'\n').toStdString();
}

} // namespace

/*
 * Moves window texts to and from the language table. TFormWalker visits every named child of a
 * window, skipping nested windows other than menus, and hands each one to one hook chosen by its
 * type. TFormWriter turns the hooks into padded key and text lines for a language file, and
 * TFormTranslator reads the same keys back from a TStrHolder and sets them. Keys have the form
 * Window.Component.Property, where Window is the object name up to its first underscore. Marker
 * properties set by the Set functions control what is written or translated, and TQtTextTranslator
 * supplies Qt's own control texts.
 */
#include "FormTextsUnit.h"

#include "FmtUnit.h"
#include "LanguageUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTranslator>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

namespace {

// The width that keys are padded to in the written lines.
constexpr qsizetype FormKeyWidth = 50;
// Dynamic property names used as markers on controls; the Set functions at the end write them and
// the walkers read them.
constexpr char OwnColumnTitlesProperty[] = "ownColumnTitles";
constexpr char DataTextsProperty[] = "dataTexts";
constexpr char DataItemsProperty[] = "dataItemsFrom";
constexpr char TextPatternProperty[] = "textPattern";
constexpr char TextValueProperty[] = "textValue";

// The text a label is designed with: for a label with a value put in, the
// text with the value's place.
QString designedText(const QLabel *l)
{
    // A label set by SetFilledText keeps its pattern, so the writer writes the pattern and not the
    // filled-in value.
    const QVariant pattern = l->property(TextPatternProperty);
    return pattern.isValid() ? pattern.toString() : l->text();
}

void setLabelText(QLabel *l, const QString &text)
{
    // For a filled label the new text replaces the pattern, and the shown text is rebuilt from it
    // and the stored value through Fmt.
    if (l->property(TextPatternProperty).isValid()) {
        l->setProperty(TextPatternProperty, text);
        l->setText(Fmt(text, l->property(TextValueProperty).toString()));
    } else {
        l->setText(text);
    }
}

// What QAction::toolTip() answers when no tool tip was set: an action has
// its own hint only when its tool tip differs from this.
QString strippedActionText(QString s)
{
    // For example, "&Open..." loses "..." and then its ampersand, giving "Open".
    s.remove(QStringLiteral("..."));
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == u'&')
            s.remove(i, 1);
    }
    return s.trimmed();
}

// Labels that show data rather than designed text.
bool isDataLabel(const QString &name)
{
    // These labels are never translated, so their data survives a language change.
    static const QStringList names = {
        QStringLiteral("lbTime"),       QStringLiteral("lbFilePath"),   QStringLiteral("lbSharePath"),
        QStringLiteral("lbShareName"),  QStringLiteral("lbOS"),         QStringLiteral("lbUser"),
        QStringLiteral("lbIPAddress"),  QStringLiteral("lbConnectedTime"), QStringLiteral("lbComputer"),
        QStringLiteral("lbPsExec1"),    QStringLiteral("lbPsExec2"),    QStringLiteral("lbPsExec3"),
        QStringLiteral("lbNotTranslate"), QStringLiteral("lbStatus")};
    return names.contains(name);
}

bool isUnwrittenLabel(const QString &name)
{
    // These labels are not written to the language file. The other data labels, such as lbTime,
    // are written but not translated.
    static const QStringList names = {QStringLiteral("lbPsExec1"), QStringLiteral("lbPsExec2"),
                                      QStringLiteral("lbPsExec3"), QStringLiteral("lbNotTranslate"),
                                      QStringLiteral("lbStatus")};
    return names.contains(name);
}

// The page of a tab widget stands for a tab sheet: its caption is its tab.
QTabWidget *tabWidgetOfPage(QObject *o)
{
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
        return nullptr;
    // A page's parent is the tab widget's stack, whose parent is the tab widget. The indexOf check
    // confirms the widget is one of its pages.
    auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
    if (!stack)
        return nullptr;
    auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
    if (!tabs || tabs->indexOf(w) < 0)
        return nullptr;
    return tabs;
}

// Unnamed radio buttons directly inside a group box are its items.
QList<QRadioButton *> radioItems(QGroupBox *box)
{
    QList<QRadioButton *> items;
    // Only direct children without a name are items; a named radio button gets its own key through
    // onCaptionHint.
    for (QRadioButton *rb : box->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly)) {
        if (rb->objectName().isEmpty())
            items.append(rb);
    }
    return items;
}

// How many items of a list of count are designed texts (SetDataItems).
int designedItems(const QObject *list, int count)
{
    const QVariant from = list->property(DataItemsProperty);
    // The marker's value is clamped to the count: 3 on a 2-item list gives 2, a negative value
    // gives 0, and no marker gives every item.
    return from.isValid() ? qBound(0, from.toInt(), count) : count;
}

// A list whose items show check boxes stands for a check list box, whose
// items are designed texts; any other list shows what the program put in it
// as it runs (files, commands, plug-ins). Every item is checkable by Qt's
// default, so only a check box shown counts.
bool hasCheckableItems(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        // An item counts only if it is flagged checkable and also has a check state set.
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->data(Qt::CheckStateRole).isValid())
            return true;
    }
    return false;
}

// File edits and dialogs expose their filter, in the stored "|" form, as a
// property named "filter".
bool hasFilter(const QObject *o)
{
    // A declared property, as on TFileEdit, counts as well as a dynamic one.
    return o->metaObject()->indexOfProperty("filter") >= 0 || o->dynamicPropertyNames().contains("filter");
}

// Classes that hold data or only arrange others: nothing to translate and
// nothing to warn about.
bool isSilent(const QObject *o)
{
    // These names must match exactly, so subclasses of QWidget or QDialog are not silenced by this
    // list; the list below matches through inherits.
    static const char *const exact[] = {"QWidget", "QFrame", "QDialog", "QMainWindow"};
    for (const char *c : exact) {
        if (qstrcmp(o->metaObject()->className(), c) == 0)
            return true;
    }
    static const char *const bases[] = {
        "QLayout", "QLineEdit", "QAbstractSpinBox", "QTextEdit", "QAbstractItemView", "QProgressBar",
        "QSplitter", "QSplitterHandle", "QStackedWidget", "QScrollArea", "QMenuBar", "QStatusBar",
        "QToolBar", "QKeySequenceEdit", "QAbstractSlider", "QDialogButtonBox", "QTimer", "QActionGroup",
        "QButtonGroup", "QSystemTrayIcon", "QTabWidget", "QGraphicsEffect", "QAbstractAnimation",
        "QValidator", "QCompleter", "QShortcut", "QSizeGrip", "QRubberBand", "QFontDialog",
        "QColorDialog", "QPrintDialog", "QPageSetupDialog", "TFontButton", "TColorBox", "TMyImage",
        "TMyPanel",
        // The main window's map view, command list, editing and trace-route
        // panel: their texts are those of the controls and commands they hold.
        "TMapView", "TMainActions", "TMapEditing", "TTraceRoutePanel"};
    for (const char *c : bases) {
        if (o->inherits(c))
            return true;
    }
    return false;
}

// One walk over a window, used by both the writer and the translator, so that
// both build the same keys.
class TFormWalker {
public:
    virtual ~TFormWalker() = default;
    void Walk(QWidget *form)
    {
        Form = form;
        // For example, "OptionsForm_2" gives "OptionsForm", so every instance of a window shares
        // one block of keys.
        Window = form->objectName().section(u'_', 0, 0);
        visit(form);
    }

protected:
    QWidget *Form = nullptr;
    QString Window;

    QString key(const QString &component, const char *property) const
    {
        // For example, "OptionsForm.btApply.Caption". An empty property gives a trailing dot, to
        // which the Item and Column names are appended.
        return Window + u'.' + component + u'.' + QLatin1String(property);
    }
    static QString itemProp(int i) { return QStringLiteral("Item%1").arg(i); }
    static QString columnProp(int i) { return QStringLiteral("Column%1").arg(i); }

    virtual void onAction(QAction *a, const QString &name) = 0;
    virtual void onMenu(QMenu *m, const QString &name) = 0;
    virtual void onPushButton(QPushButton *b, const QString &name) = 0;
    virtual void onToolButton(QToolButton *b, const QString &name) = 0;
    virtual void onLabel(QLabel *l, const QString &name) = 0;
    virtual void onCaptionHint(QAbstractButton *b, const QString &name) = 0;
    virtual void onGroupBox(QGroupBox *g, const QString &name) = 0;
    virtual void onTabSheet(QTabWidget *tabs, QWidget *page, const QString &name) = 0;
    virtual void onTabBar(QTabBar *t, const QString &name) = 0;
    virtual void onListWidget(QListWidget *l, const QString &name) = 0;
    virtual void onComboBox(QComboBox *c, const QString &name) = 0;
    virtual void onMemo(QPlainTextEdit *m, const QString &name) = 0;
    virtual void onFilter(QObject *o, const QString &name) = 0;
    virtual void onColumns(QAbstractItemView *view, const QString &name) = 0;
    virtual void onUnknown(QObject *o, const QString &name) = 0;

    // The column titles a list shows, and where each is set: lists whose
    // header is hidden show none.
    static QStringList columnTitles(QAbstractItemView *view)
    {
        QStringList titles;
        // A table column without a header item gives an empty title, so the indexes still line up
        // with the columns.
        if (auto *tree = qobject_cast<QTreeWidget *>(view)) {
            if (!tree->isHeaderHidden())
                for (int i = 0; i < tree->columnCount(); ++i)
                    titles << tree->headerItem()->text(i);
        } else if (auto *table = qobject_cast<QTableWidget *>(view)) {
            if (!table->horizontalHeader()->isHidden())
                for (int i = 0; i < table->columnCount(); ++i)
                    titles << (table->horizontalHeaderItem(i) ? table->horizontalHeaderItem(i)->text() : QString());
        }
        return titles;
    }
    static void setColumnTitle(QAbstractItemView *view, int i, const QString &text)
    {
        // A table column without a header item is skipped.
        if (auto *tree = qobject_cast<QTreeWidget *>(view))
            tree->headerItem()->setText(i, text);
        else if (auto *table = qobject_cast<QTableWidget *>(view); table && table->horizontalHeaderItem(i))
            table->horizontalHeaderItem(i)->setText(text);
    }

private:
    void visit(QObject *parent)
    {
        // Depth-first in child order, each object before its children, so the writer and
        // translator meet controls in the same order.
        for (QObject *o : parent->children()) {
            // A dialog opened from the window is a window of its own, with a
            // block of its own; its menus are the window's.
            if (auto *w = qobject_cast<QWidget *>(o); w && w->isWindow() && !qobject_cast<QMenu *>(w))
                continue;
            component(o);
            visit(o);
        }
    }

    void component(QObject *o)
    {
        const QString name = o->objectName();
        // Unnamed, internal qt_ and SetDataTexts-marked objects get no hook, but visit still walks
        // their children.
        if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) || o->property(DataTextsProperty).toBool())
            return;
        // A page carries its tab's caption, whatever else it shows.
        QTabWidget *tabs = tabWidgetOfPage(o);
        // A page is reported as a tab sheet and then still goes through the type chain below; tabs
        // being set only suppresses the unknown warning.
        if (tabs)
            onTabSheet(tabs, static_cast<QWidget *>(o), name);
        if (auto *a = qobject_cast<QAction *>(o)) {
            if (!a->isSeparator())
                onAction(a, name);
        } else if (auto *m = qobject_cast<QMenu *>(o)) {
            onMenu(m, name);
        } else if (auto *pb = qobject_cast<QPushButton *>(o)) {
            if (!o->inherits("TFontButton"))
                onPushButton(pb, name);
            else
                onUnknown(o, name);   // the font button: handled by the translator only
        } else if (auto *tb = qobject_cast<QToolButton *>(o)) {
            // A tool button driven by an action is skipped, because the action is visited under
            // its own name.
            if (!tb->defaultAction())
                onToolButton(tb, name);
        } else if (auto *l = qobject_cast<QLabel *>(o)) {
            onLabel(l, name);
        } else if (qobject_cast<QCheckBox *>(o) || qobject_cast<QRadioButton *>(o)) {
            onCaptionHint(static_cast<QAbstractButton *>(o), name);
        } else if (auto *g = qobject_cast<QGroupBox *>(o)) {
            onGroupBox(g, name);
        } else if (auto *t = qobject_cast<QTabBar *>(o)) {
            onTabBar(t, name);
        } else if (auto *lw = qobject_cast<QListWidget *>(o)) {
            onListWidget(lw, name);
        } else if (auto *c = qobject_cast<QComboBox *>(o)) {
            onComboBox(c, name);
        } else if (auto *pt = qobject_cast<QPlainTextEdit *>(o)) {
            onMemo(pt, name);
        } else if (hasFilter(o)) {
            onFilter(o, name);
        } else if ((qobject_cast<QTreeWidget *>(o) || qobject_cast<QTableWidget *>(o))
                   && o->property(OwnColumnTitlesProperty).toBool()) {
            onColumns(static_cast<QAbstractItemView *>(o), name);
        } else if (!tabs && !isSilent(o)) {
            onUnknown(o, name);
        }
    }
};

class TFormWriter : public TFormWalker {
public:
    TFormWriter(QStringList &lines, bool mainWindow) : Lines(lines), MainWindow(mainWindow) {}

    void Write(QWidget *form)
    {
        // Each window's block starts with a "# Window" line and, after Walk, ends with an empty
        // line.
        Lines.append(QStringLiteral("# ") + form->objectName().section(u'_', 0, 0));
        // A window whose title the program sets as it opens has no caption
        // line: an empty one is no entry, and a translator's text put there
        // would be taken for a key the program no longer has.
        if (!MainWindow && !form->windowTitle().isEmpty()) {
            const QString k = form->objectName().section(u'_', 0, 0) + QStringLiteral(".Caption");
            Lines.append(LanguageUnit::PaddedKey(k, FormKeyWidth) + LanguageUnit::Merge(form->windowTitle()));
        }
        Walk(form);
        Lines.append(QString());
    }

private:
    QStringList &Lines;
    bool MainWindow;

    // A control shown in two places (one command in two menus) has one key.
    QSet<QString> Written;

    void line(const QString &k, const QString &text)
    {
        // Empty texts give no line. Keys are compared case-folded, so a second control under the
        // same key, in any case, writes nothing.
        if (!text.isEmpty() && !Written.contains(k.toCaseFolded())) {
            Written.insert(k.toCaseFolded());
            Lines.append(LanguageUnit::PaddedKey(k, FormKeyWidth) + LanguageUnit::Merge(text));
        }
    }
    void captionHint(const QString &name, const QString &caption, const QString &hint)
    {
        line(key(name, "Caption"), caption);
        line(key(name, "Hint"), hint);
    }
    void items(const QString &name, const QStringList &texts)
    {
        for (int i = 0; i < texts.size(); ++i)
            line(key(name, "") + itemProp(i), texts.at(i));
    }

    void onAction(QAction *a, const QString &name) override
    {
        // actForum is never written.
        if (name == u"actForum")
            return;
        // An action with text "&Save..." and no tool tip reports "Save" as its tool tip, which
        // matches the stripped text, so no Hint line is written.
        const QString hint = a->toolTip() == strippedActionText(a->text()) ? QString() : a->toolTip();
        // Help-category actions are keyed without the window prefix and written only from the main
        // window, so every window shares those keys.
        if (a->property("category").toString() == u"Help") {
            if (!MainWindow)
                return;
            line(name + QStringLiteral(".Caption"), a->text());
            line(name + QStringLiteral(".Hint"), hint);
            return;
        }
        captionHint(name, a->text(), hint);
    }
    void onMenu(QMenu *m, const QString &name) override { captionHint(name, m->title(), m->toolTip()); }
    void onPushButton(QPushButton *b, const QString &name) override
    {
        const QString caption = b->text();
        // btHelp, btOK, btCancel and captions starting with '%' get no Caption line, though their
        // hint is still written. The translator gives the three standard buttons the shared keys
        // "Help", "OK" and "Cancel".
        const bool own = name != u"btHelp" && name != u"btOK" && name != u"btCancel"
                         && !caption.startsWith(u'%');
        captionHint(name, own ? caption : QString(), b->toolTip());
    }
    void onToolButton(QToolButton *b, const QString &name) override
    {
        // A tool button that shows its text stands for a speed button.
        const bool showsText = b->toolButtonStyle() != Qt::ToolButtonIconOnly;
        // An icon-only tool button writes only its hint.
        captionHint(name, showsText ? b->text() : QString(), b->toolTip());
    }
    void onLabel(QLabel *l, const QString &name) override
    {
        // Labels that are not written, and labels whose text is still their object name, are
        // skipped.
        if (isUnwrittenLabel(name) || l->text() == name)
            return;
        captionHint(name, designedText(l), l->toolTip());
    }
    void onCaptionHint(QAbstractButton *b, const QString &name) override
    {
        captionHint(name, b->text(), b->toolTip());
    }
    void onGroupBox(QGroupBox *g, const QString &name) override
    {
        line(key(name, "Caption"), g->title());
        QStringList texts;
        for (QRadioButton *rb : radioItems(g))
            texts.append(rb->text());
        items(name, texts);
    }
    void onTabSheet(QTabWidget *tabs, QWidget *page, const QString &name) override
    {
        // The tab text is found through the page's index in its tab widget.
        line(key(name, "Caption"), tabs->tabText(tabs->indexOf(page)));
    }
    void onTabBar(QTabBar *t, const QString &name) override
    {
        // TabControlMaps is skipped by both walkers.
        if (name == u"TabControlMaps")
            return;
        QStringList texts;
        for (int i = 0; i < t->count(); ++i)
            texts.append(t->tabText(i));
        items(name, texts);
    }
    void onListWidget(QListWidget *l, const QString &name) override
    {
        // A list without check boxes writes only its hint, since its items come from the program
        // at run time.
        if (!hasCheckableItems(l)) {
            line(key(name, "Hint"), l->toolTip());
            return;
        }
        QStringList texts;
        for (int i = 0; i < designedItems(l, l->count()); ++i)
            texts.append(l->item(i)->text());
        items(name, texts);
    }
    void onComboBox(QComboBox *c, const QString &name) override
    {
        // edEncoding is skipped by both walkers.
        if (name == u"edEncoding")
            return;
        line(key(name, "Hint"), c->toolTip());
        QStringList texts;
        for (int i = 0; i < designedItems(c, c->count()); ++i)
            texts.append(c->itemText(i));
        items(name, texts);
    }
    void onMemo(QPlainTextEdit *m, const QString &name) override
    {
        if (name == u"edCommands")
            return;
        line(key(name, "Hint"), m->toolTip());
        const QString text = m->toPlainText();
        // Each line of the memo becomes an item, and an empty memo writes no items.
        items(name, text.isEmpty() ? QStringList() : text.split(u'\n'));
    }
    void onFilter(QObject *o, const QString &name) override
    {
        if (name == u"edBackGroundFileName" || name == u"edCollectExe")
            return;
        // These two file edits are skipped by both walkers.
        line(key(name, "Filter"), o->property("filter").toString());
    }
    void onColumns(QAbstractItemView *view, const QString &name) override
    {
        const QStringList titles = columnTitles(view);
        for (int i = 0; i < titles.size(); ++i)
            line(key(name, "") + columnProp(i), titles.at(i));
    }
    void onUnknown(QObject *o, const QString &name) override
    {
        if (o->inherits("TFontButton"))
            return;
        // A developer's note: a named control the language file cannot carry.
        qWarning("%s", qUtf8Printable(Window + u'.' + name + QStringLiteral(" (")
                                      + QLatin1String(o->metaObject()->className()) + u')'));
    }
};

class TFormTranslator : public TFormWalker {
public:
    explicit TFormTranslator(const TStrHolder &table) : Table(table) {}

    void Translate(QWidget *form)
    {
        const QString window = form->objectName().section(u'_', 0, 0);
        // The caption is set only when the table gives a non-empty text.
        const QString caption = Table.GetItem(window + QStringLiteral(".Caption"));
        if (!caption.isEmpty())
            form->setWindowTitle(caption);
        Walk(form);
    }

private:
    const TStrHolder &Table;

    bool get(const QString &k, QString &text) const
    {
        // Apply only checks that the key exists, so, unlike the window caption, a key whose text
        // is empty still sets an empty text.
        if (!Table.Contains(k))
            return false;
        text = Table.GetItem(k);
        return true;
    }
    template <typename Setter>
    void apply(const QString &k, Setter set) const
    {
        QString text;
        if (get(k, text))
            set(text);
    }
    template <typename Setter>
    void applyItems(const QString &name, int count, Setter set) const
    {
        // Keys are tried only for indexes below count; extra keys in the table are ignored.
        for (int i = 0; i < count; ++i)
            apply(key(name, "") + itemProp(i), [&](const QString &t) { set(i, t); });
    }

    void onAction(QAction *a, const QString &name) override
    {
        const bool help = a->property("category").toString() == u"Help";
        // Help actions use the prefix-free keys that the writer writes only from the main window.
        const QString cap = help ? name + QStringLiteral(".Caption") : key(name, "Caption");
        const QString hint = help ? name + QStringLiteral(".Hint") : key(name, "Hint");
        apply(cap, [&](const QString &t) { a->setText(t); });
        apply(hint, [&](const QString &t) { a->setToolTip(t); });
    }
    void onMenu(QMenu *m, const QString &name) override
    {
        apply(key(name, "Caption"), [&](const QString &t) { m->setTitle(t); });
        apply(key(name, "Hint"), [&](const QString &t) { m->setToolTip(t); });
    }
    void onPushButton(QPushButton *b, const QString &name) override
    {
        QString message;
        // The standard buttons take the shared keys "Help", "OK" and "Cancel", with no window or
        // component part.
        if (name == u"btHelp")
            message = QStringLiteral("Help");
        else if (name == u"btOK")
            message = QStringLiteral("OK");
        else if (name == u"btCancel")
            message = QStringLiteral("Cancel");
        if (!message.isEmpty())
            apply(message, [&](const QString &t) { b->setText(t); });
        else
            apply(key(name, "Caption"), [&](const QString &t) { b->setText(t); });
        apply(key(name, "Hint"), [&](const QString &t) { b->setToolTip(t); });
    }
    void onToolButton(QToolButton *b, const QString &name) override
    {
        if (b->toolButtonStyle() != Qt::ToolButtonIconOnly)
            apply(key(name, "Caption"), [&](const QString &t) { b->setText(t); });
        apply(key(name, "Hint"), [&](const QString &t) { b->setToolTip(t); });
    }
    void onLabel(QLabel *l, const QString &name) override
    {
        // Every data label is skipped here, including the ones the writer still writes.
        if (isDataLabel(name))
            return;
        apply(key(name, "Caption"), [&](const QString &t) { setLabelText(l, t); });
        apply(key(name, "Hint"), [&](const QString &t) { l->setToolTip(t); });
    }
    void onCaptionHint(QAbstractButton *b, const QString &name) override
    {
        apply(key(name, "Caption"), [&](const QString &t) { b->setText(t); });
        apply(key(name, "Hint"), [&](const QString &t) { b->setToolTip(t); });
    }
    void onGroupBox(QGroupBox *g, const QString &name) override
    {
        apply(key(name, "Caption"), [&](const QString &t) { g->setTitle(t); });
        const QList<QRadioButton *> buttons = radioItems(g);
        // Items match the unnamed direct radio buttons by position.
        applyItems(name, int(buttons.size()), [&](int i, const QString &t) { buttons.at(i)->setText(t); });
    }
    void onTabSheet(QTabWidget *tabs, QWidget *page, const QString &name) override
    {
        apply(key(name, "Caption"), [&](const QString &t) { tabs->setTabText(tabs->indexOf(page), t); });
    }
    void onTabBar(QTabBar *t, const QString &name) override
    {
        if (name == u"TabControlMaps")
            return;
        applyItems(name, t->count(), [&](int i, const QString &s) { t->setTabText(i, s); });
    }
    void onListWidget(QListWidget *l, const QString &name) override
    {
        if (!hasCheckableItems(l)) {
            apply(key(name, "Hint"), [&](const QString &t) { l->setToolTip(t); });
            return;
        }
        // setText leaves each item's check state alone.
        applyItems(name, designedItems(l, l->count()), [&](int i, const QString &t) { l->item(i)->setText(t); });
    }
    void onComboBox(QComboBox *c, const QString &name) override
    {
        if (name == u"edEncoding")
            return;
        apply(key(name, "Hint"), [&](const QString &t) { c->setToolTip(t); });
        applyItems(name, designedItems(c, c->count()), [&](int i, const QString &t) { c->setItemText(i, t); });
    }
    void onMemo(QPlainTextEdit *m, const QString &name) override
    {
        if (name == u"edCommands")
            return;
        apply(key(name, "Hint"), [&](const QString &t) { m->setToolTip(t); });
        const QString text = m->toPlainText();
        // An empty memo has no items to replace.
        if (text.isEmpty())
            return;
        QStringList lines = text.split(u'\n');
        bool changed = false;
        // Lines without a key stay as they are, and the memo is refilled only when at least one
        // line got a text.
        for (int i = 0; i < lines.size(); ++i) {
            QString t;
            if (get(key(name, "") + itemProp(i), t)) {
                lines[i] = t;
                changed = true;
            }
        }
        if (changed)
            m->setPlainText(lines.join(u'\n'));
    }
    void onFilter(QObject *o, const QString &name) override
    {
        if (name == u"edBackGroundFileName" || name == u"edCollectExe")
            return;
        // Reading turned each "|" into a line break; a filter needs them back.
        apply(key(name, "Filter"), [&](QString t) {
            // For example, "Text files\r\n*.txt" is stored back as "Text files|*.txt".
            t.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
            o->setProperty("filter", t);
        });
    }
    void onColumns(QAbstractItemView *view, const QString &name) override
    {
        // A hidden header gives no titles and so no keys to apply.
        const qsizetype count = columnTitles(view).size();
        for (int i = 0; i < count; ++i)
            apply(key(name, "") + columnProp(i), [&](const QString &t) { setColumnTitle(view, i, t); });
    }
    void onUnknown(QObject *o, const QString &) override
    {
        // A TFontButton takes the shared key "Font" for its text.
        if (auto *b = qobject_cast<QAbstractButton *>(o); b && o->inherits("TFontButton"))
            apply(QStringLiteral("Font"), [&](const QString &t) { b->setText(t); });
    }
};

} // namespace

void ProcessForm(const TStrHolder &table, QWidget *form)
{
    // A null window is ignored.
    if (form)
        TFormTranslator(table).Translate(form);
}

void FillFromForm(QStringList &lines, QWidget *form, bool mainWindow)
{
    if (form)
        TFormWriter(lines, mainWindow).Write(form);
}

void FillForm(QStringList &lines, const std::function<QWidget *()> &create,
              bool mainWindow, QWidget *instance)
{
    // An open instance is read directly; otherwise create makes a temporary window.
    if (instance) {
        FillFromForm(lines, instance, mainWindow);
        return;
    }
    if (!create)
        return;
    // unique_ptr deletes the temporary window once its lines are written. A null result writes
    // nothing, because FillFromForm ignores null.
    std::unique_ptr<QWidget> temporary(create());
    FillFromForm(lines, temporary.get(), mainWindow);
}

namespace {

// The few texts Qt's own controls show (the hot-key prompt, a tab's close
// button) come from the language table like every other text. Qt asks again
// each time a control sets such a text; a missing key keeps Qt's own.
// The rest of Qt's texts (its file, colour and font dialogs) come from
// Qt's own translation for the locale the language names.
class TQtTextTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Reporting non-empty makes Qt consult this translator even though it loads no file of its
    // own.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        static const struct {
            const char *context, *source, *key;
        } texts[] = {
            {"QKeySequenceEdit", "Press shortcut", "PressShortcut"},
            {"CloseButton", "Close Tab", "CloseTab"},
        };
        // The table belongs to the main thread.
        if (Strings && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            for (const auto &t : texts) {
                // The context and the source text must both match for the table's key to be used.
                if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                    return Strings->GetItem(QLatin1String(t.key));
            }
        }
        // Other threads fall through to here. The lock guards qt_ against UseLocale replacing it
        // while it is in use.
        QMutexLocker lock(&qtLock_);
        return qt_ ? qt_->translate(context, sourceText, disambiguation, n) : QString();
    }

    // Qt's translation for the locale ("de", "pt_BR"); none for a name Qt
    // has no translation of. The locale's name only picks a file of Qt's
    // translations folder, never a path.
    void UseLocale(const QString &name)
    {
        // The same locale name does not reload the translation.
        if (name == locale_)
            return;
        locale_ = name;
        auto qt = std::make_unique<QTranslator>();
        const QLocale locale(name);
        // The C locale, or a failed load, leaves no Qt translation, and translate then returns an
        // empty string.
        if (locale.language() == QLocale::C
            || !qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            qt.reset();
        // The new translator is swapped in under the lock, and the old one is destroyed with it.
        QMutexLocker lock(&qtLock_);
        qt_ = std::move(qt);
    }

private:
    QString locale_;
    mutable QMutex qtLock_;
    std::unique_ptr<QTranslator> qt_;
};

// Created once by InstallQtTextTranslation and owned by the application object.
TQtTextTranslator *g_qtTexts = nullptr;

} // namespace

void SetOwnColumnTitles(QWidget *list)
{
    // Marks the list so both walkers handle its column titles.
    list->setProperty(OwnColumnTitlesProperty, true);
}

void SetDataTexts(QWidget *control)
{
    // The marked control gets no hook, though its children are still visited.
    control->setProperty(DataTextsProperty, true);
}

void SetDataItems(QWidget *list, int from)
{
    // Only the first from items are designed texts; later ones are written and translated as data.
    list->setProperty(DataItemsProperty, from);
}

void SetFilledText(QLabel *label, const QString &text, const QString &value)
{
    // The pattern and value are stored before setLabelText, which then sees the pattern and fills
    // in the value.
    label->setProperty(TextPatternProperty, text);
    label->setProperty(TextValueProperty, value);
    setLabelText(label, text);
}

void InstallQtTextTranslation()
{
    // Installs once, and only when an application object exists.
    if (!g_qtTexts && QCoreApplication::instance()) {
        // Parented to the application, so it is deleted along with it.
        g_qtTexts = new TQtTextTranslator(QCoreApplication::instance());
        QCoreApplication::installTranslator(g_qtTexts);
    }
}

void RetranslateOpenWindows()
{
    // Needs both a language table and a widget application.
    if (!Strings || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Qt's own translation is switched to the table's locale before the windows are processed.
    if (g_qtTexts)
        g_qtTexts->UseLocale(Strings->GetItem(QLatin1String(LanguageUnit::kLocaleKey)));
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Popup menus are skipped, since they are translated through the windows that own them.
        if (w->isWindow() && !qobject_cast<QMenu *>(w))
            ProcessForm(*Strings, w);
    }
}

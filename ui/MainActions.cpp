/*
 * Builds the main window's commands, menus and tool bars and routes every command through one
 * guarded dispatch. One QAction is made per entry of ActionsUnit's table and indexed by name, and
 * the menus and tool bars then only place those same actions, so a command's enabled, checked and
 * caption state is shared wherever it shows. Dispatch, UpdateActionsState and the shortcut pairs
 * read the suspended_ flag and the Running and Paused callbacks before anything runs. The tool-bar
 * layout goes to and from ToolBarLayout, and lastLayoutText_ and layoutChanged_ record whether the
 * screen still matches what was last loaded or saved.
 */
#include "MainActions.h"

#include "AboutUnit.h"
#include "ActionsUnit.h"
#include "Config.h"
#include "DNSUnit.h"
#include "HelpUnit.h"
#include "InventoryAction.h"
#include "InventoryOptionsAction.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "MapsUnit.h"
#include "MyIniFileUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// The key a command is known by, for hints and for the pairs whose key
// sits on a shortcut of its own.
constexpr char kKeyProperty[] = "keyText";
// The width a tool bar was given by its layout (0: as wide as its buttons).
constexpr char kWidthProperty[] = "layoutWidth";

// The application's hints are shown or not (Show Hints).
bool g_showHints = true;

// Gathers the 16- and 24-pixel files of one picture into a single icon; a picture "Pause" looks
// for Images/Actions/16/Pause.png and Images/Actions/24/Pause.png under the program folder.
QIcon actionIcon(const QString &picture)
{
    QIcon icon;
    // An empty picture name, or a name whose files are both absent, yields a null icon, which
    // leaves the command without one.
    if (picture.isEmpty())
        return icon;
    for (const char *size : {"16", "24"}) {
        const QString file =
            ExpandProgramPath(QStringLiteral("Images/Actions/%1/%2.png").arg(QLatin1String(size), picture));
        if (QFile::exists(file))
            icon.addFile(file);
    }
    return icon;
}

// A message of the language table; the built-in text before the table exists.
QString msgOr(const char *key, const char *builtIn)
{
    // An empty translation counts as missing, so the caption never goes blank before the language
    // table is loaded.
    const QString text = Msg(QLatin1String(key));
    return text.isEmpty() ? QString::fromUtf8(builtIn) : text;
}

// Separators of a menu, by position in the list of a menu's entries.
const char *const kSep = "-";

} // namespace

// Copies a menu's structure: submenus become new QMenu objects carrying their source's name,
// tooltip, visibility and enabled state, while plain entries are the source's own QAction objects,
// so triggering, checking or disabling them acts on both menus at once.
void CopyMenuItems(const QMenu *source, QMenu *destination)
{
    for (QAction *a : source->actions()) {
        if (a->isSeparator()) {
            destination->addSeparator();
        } else if (const QMenu *sub = a->menu()) {
            QMenu *copy = destination->addMenu(a->icon(), a->text());
            copy->setObjectName(sub->objectName());
            copy->menuAction()->setVisible(a->isVisible());
            copy->menuAction()->setEnabled(a->isEnabled());
            copy->setToolTip(sub->toolTip());
            // Recurses, so nested submenus are copied to any depth.
            CopyMenuItems(sub, copy);
        } else {
            destination->addAction(a);
        }
        if (source->defaultAction() == a)
            destination->setDefaultAction(a);
    }
}

// The actions must exist before the menus and tool bars, because both look them up in byName_ as
// they are built.
TMainActions::TMainActions(QMainWindow *window, QWidget *mapView) : QObject(window), window_(window)
{
    setObjectName(QStringLiteral("ActionList1"));
    createActions(mapView);
    createMenus();
    createToolBars();
}

QAction *TMainActions::GetActionByName(const QString &name) const
{
    // Names are canonicalised before lookup; a name not in the table gives nullptr, which
    // fillToolBar relies on to skip unknown entries.
    return byName_.value(ActionsUnit::CanonicalName(name));
}

QToolBar *TMainActions::ToolBar(const QString &name) const
{
    // A linear search by objectName; nullptr when no bar has that name.
    for (QToolBar *bar : toolBars_) {
        if (bar->objectName() == name)
            return bar;
    }
    return nullptr;
}

void TMainActions::createActions(QWidget *mapView)
{
    for (const ActionsUnit::TActionDef &def : ActionsUnit::Table()) {
        auto *a = new QAction(def.Caption, window_);
        a->setObjectName(def.Name);
        // The key text is stored for ToolHint, which must show it even on the second of a pair
        // whose action carries no shortcut.
        a->setProperty(kKeyProperty, def.Shortcut);
        // The language files keep the Help commands apart.
        a->setProperty("category", def.Menu);
        a->setCheckable(def.Checkable);
        a->setIcon(actionIcon(def.Picture));
        a->setIconVisibleInMenu(true);
        // For a pair, only its first command gets the key on its action; the second shows the key
        // after a tab (set in UpdateActionsState) without owning it.
        const QStringList pair = ActionsUnit::ShortcutPair(def.Name);
        const QKeySequence key(def.Shortcut, QKeySequence::PortableText);
        if (pair.isEmpty() || pair.front() == def.Name)
            a->setShortcut(key);
        // Example: for a pair {A, B}, A holds the key, and this extra shortcut with the same key,
        // enabled only while A is disabled, refreshes the states and runs the first enabled of A
        // and B.
        if (!pair.isEmpty() && pair.front() == def.Name) {
            // While the first of a pair is disabled its key goes to the
            // first enabled one after it.
            auto *fallback = new QShortcut(key, window_);
            // Drops the first three characters of the command name, so "actX" gives a shortcut
            // named "scX".
            fallback->setObjectName(QStringLiteral("sc") + def.Name.mid(3));
            connect(fallback, &QShortcut::activated, this, [this, pair] {
                UpdateActionsState();
                for (const QString &name : pair) {
                    if (byName_.value(name)->isEnabled()) {
                        Dispatch(name);
                        return;
                    }
                }
            });
            pairKeys_.insert(def.Name, fallback);
        }
        // Tab, Delete and Backspace are the keys that edit map objects.
        const bool mapKey = key == QKeySequence(Qt::Key_Tab) || key == QKeySequence(Qt::Key_Delete) ||
                            key == QKeySequence(Qt::Key_Backspace);
        if (mapKey) {
            // These keys edit the map; in a text box they stay the box's own.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // Attached to the map view with WidgetWithChildrenShortcut, so the key fires only
            // while the focus is inside the map.
            mapView->addAction(a);
        } else {
            window_->addAction(a);
        }
        const QString name = def.Name;
        // Triggers go through Dispatch rather than straight to RunAction, so the suspended,
        // running and enabled checks apply to menu, button and key alike.
        connect(a, &QAction::triggered, this, [this, name] { Dispatch(name); });
        actions_ << a;
        byName_.insert(name, a);
    }
    // Gives the Lock command its Lock or Unlock caption from the start.
    UpdateLockState();
}

void TMainActions::createMenus()
{
    // Each menu lists its entries by command name; kSep marks a separator, and the names
    // menuReopen, menuToolBars and ExternalCommands1 are built specially below, since they are not
    // table commands.
    const QList<std::pair<const char *, QList<const char *>>> layout = {
        {"File",
         {"actNew", "actOpen", "menuReopen", "actSave", "actSaveAs", kSep, "actCloseMap", "actCloseAllMaps", kSep,
          "actUpdateTheMap", "actBack", kSep, "actSaveAsImage", "actPrint", kSep, "actLock", "actCreateSetup", kSep,
          "actExit"}},
        {"Edit",
         {"actUndo", "actRedo", kSep, "actCut", "actCopy", "actPaste", "actDelete", "actSelectAll", kSep,
          "actAddLine", "actAddNode", "actSelectLineNode", "actChangeLineColor", "actCfgLine", kSep, "actAddLabel",
          "actChangeFont", "actCfgLabel", kSep, "actGroupOperation", "actCenterLines", "actArrangeByLabels",
          "actLinkLinesToDevices", kSep, "actRotateClockwise", "actRotateCounterClockwise", "actFlip",
          "actMirror"}},
        {"View",
         {"actViewEditMode", kSep, "actFind", "actMapInfo", kSep, "actShowHints", kSep, "menuToolBars"}},
        {"Align",
         {"actAlignLeft", "actAlignRight", "actAlignTop", "actAlignBottom", kSep, "actAlignCenterHor",
          "actAlignCenterVert", kSep, "actArrangeByHorizontal", "actArrangeByVertical", kSep, "actAlignToGrid"}},
        {"Device",
         {"actOpenDevice", "actOpenInTotalCmd", "actOpenInFAR", "actCopyDeviceAddress", kSep, "actPingSelected",
          "actTraceRoute", "actSuspendPing", "actResumePing", kSep, "actWhenDeviceWakesUp",
          "actWhenDeviceGoesDown", kSep, "actCfgDevice", "actCfgDeviceType", "actDeviceInventory"}},
        {"Tools",
         {"actPing", "actPause", kSep, "actScan", "actWizard", kSep, "actNotifications", "actNotificationReport",
          "actClearLogFile", kSep, "actSharewick", "actInventory", kSep, "actClearCache"}},
        {"Options",
         {"actOptions", "actAppearance", "actLanguage", "ExternalCommands1", kSep, "actPingOptions",
          "actScanOptions", "actNotificationOptions", "actSharewickOptions", "actInventoryOptions"}},
        {"Help",
         {"actHelp", "actFAQ", kSep, "actWhatsNew", "actHomePage", "actDemo", "actForum", "actSendEMail",
          "actOurProducts", kSep, "actAbout"}},
    };
    for (const auto &[title, items] : layout) {
        // No mnemonics on the menu bar: Alt+letter keys are commands.
        QMenu *menu = window_->menuBar()->addMenu(QLatin1String(title));
        // The object name is the title plus "1" (File becomes File1), while menus_ keys the menu
        // by its bare title, which UpdateActionsState uses for Edit and Align.
        menu->setObjectName(QLatin1String(title) + QStringLiteral("1"));
        menus_.insert(QLatin1String(title), menu);
        for (const char *item : items) {
            const QString name = QLatin1String(item);
            if (name == QLatin1String(kSep)) {
                menu->addSeparator();
            } else if (name == QLatin1String("menuReopen")) {
                // Created empty here; it is kept in menus_ so the recent maps can be filled in and
                // the Open button can pop it up.
                QMenu *reopen = menu->addMenu(QStringLiteral("&Reopen"));
                reopen->setObjectName(name);
                menus_.insert(name, reopen);
            } else if (name == QLatin1String("menuToolBars")) {
                QMenu *bars = menu->addMenu(QStringLiteral("&Toolbars"));
                bars->setObjectName(name);
                menus_.insert(name, bars);
                // One toggle per built-in band, then the customise and reset commands.
                for (const auto &band : ToolBarLayout::BuiltIn())
                    bars->addAction(byName_.value(ToolBarLayout::ToggleOfToolBar(band.Name)));
                bars->addSeparator();
                bars->addAction(byName_.value(QStringLiteral("actCustomize")));
                bars->addAction(byName_.value(QStringLiteral("actResetToolbar")));
            } else if (name == QLatin1String("ExternalCommands1")) {
                // The external commands are a page of the options dialog.
                QAction *a = menu->addAction(QStringLiteral("&External Commands..."));
                a->setObjectName(name);
                // This entry is not in byName_, so Dispatch cannot find it; the lambda repeats
                // Dispatch's suspended and Running guard itself, without an enabled check.
                connect(a, &QAction::triggered, this, [this, name] {
                    if (!suspended_ && (!Running || Running()))
                        ActionsUnit::RunAction(name);
                });
            } else {
                menu->addAction(byName_.value(name));
            }
        }
    }
}

void TMainActions::createToolBars()
{
    for (const TToolBarBand &band : ToolBarLayout::BuiltIn()) {
        // Titled as its toggle is captioned, also once a language is chosen.
        QAction *toggle = byName_.value(ToolBarLayout::ToggleOfToolBar(band.Name));
        // The bar takes its title from its toggle's caption, and the connection below retitles it
        // whenever that caption changes, such as after a language switch.
        auto *bar = new QToolBar(ActionsUnit::StripAccelerator(toggle->text()), window_);
        connect(toggle, &QAction::changed, bar,
                [bar, toggle] { bar->setWindowTitle(ActionsUnit::StripAccelerator(toggle->text())); });
        bar->setObjectName(band.Name);
        bar->setIconSize(QSize(24, 24));
        // Bands stay in the one row of bands above the map.
        bar->setAllowedAreas(Qt::TopToolBarArea);
        bar->setFloatable(false);
        // A width of 0 means the band is as wide as its buttons until a layout gives it one.
        bar->setProperty(kWidthProperty, 0);
        // Hiding goes through the toggles, which mark the layout changed.
        bar->toggleViewAction()->setVisible(false);
        // The filter lets eventFilter swallow tool tips over the bar while hints are off.
        bar->installEventFilter(this);
        toolBars_ << bar;
        window_->addToolBar(Qt::TopToolBarArea, bar);
    }
    // default_ is kept for ResetToolBars; the built-in layout applied here becomes the baseline,
    // so LayoutChanged is false until the user alters something.
    default_ = ToolBarLayout::BuiltIn();
    ApplyLayout(default_);
    lastLayoutText_ = ToolBarLayout::ToText(CurrentLayout());
    layoutChanged_ = false;
}

void TMainActions::fillToolBar(QToolBar *bar, const QStringList &items)
{
    // Rebuilds the bar from scratch; names with no matching action are skipped silently.
    bar->clear();
    for (const QString &item : items) {
        if (item == ToolBarLayout::Separator) {
            bar->addSeparator();
        } else if (QAction *a = GetActionByName(item)) {
            bar->addAction(a);
        }
    }
}

// Records the bands in their on-screen order with their visibility, width, line break and items,
// and writes that order back to toolBars_.
TToolBarLayout TMainActions::CurrentLayout() const
{
    // Bands shown on screen are in their screen order (the user may have
    // moved them); hidden ones keep their places among them.
    QList<QToolBar *> order = toolBars_;
    QList<int> shownSlots;
    QList<QToolBar *> shown;
    for (int i = 0; i < order.size(); ++i) {
        // While the window is hidden no band counts as shown, so the remembered order is left as
        // it is.
        if (order[i]->isVisibleTo(window_) && window_->isVisible()) {
            shownSlots << i;
            shown << order[i];
        }
    }
    // Orders the shown bands by row, then by column: bars at (y 0, x 200), (y 0, x 0) and (y 30, x
    // 0) come out as x 0, x 200, then the second row.
    std::stable_sort(shown.begin(), shown.end(), [](QToolBar *a, QToolBar *b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    // The sorted bands refill only the slots shown bands held: with toolBars_ [A, B, C], B hidden,
    // A at x 300 and C at x 0, slots 0 and 2 take C and A, giving [C, B, A].
    for (int i = 0; i < shownSlots.size(); ++i)
        order[shownSlots[i]] = shown[i];
    // Remembered, so that bands moved by the user keep their places while
    // the window is hidden (a close from the tray).
    toolBars_ = order;
    TToolBarLayout layout;
    for (QToolBar *bar : order) {
        TToolBarBand band;
        band.Name = bar->objectName();
        // isHidden reflects only an explicit hide, so a band stays Visible while the whole window
        // is hidden, such as when it is closed to the tray.
        band.Visible = !bar->isHidden();
        band.Width = bar->property(kWidthProperty).toInt();
        band.Break = window_->toolBarBreak(bar);
        for (QAction *a : bar->actions()) {
            if (a->isSeparator())
                band.Items << ToolBarLayout::Separator;
            else if (!a->objectName().isEmpty())
                band.Items << a->objectName();
        }
        layout << band;
    }
    return layout;
}

// Rebuilds every bar: the bars named by the layout come first in its order, then any bars it does
// not name in their current order; all are removed and re-added so the order and line breaks take
// effect.
void TMainActions::ApplyLayout(const TToolBarLayout &layout)
{
    QList<QToolBar *> order;
    for (const TToolBarBand &band : layout) {
        if (QToolBar *bar = ToolBar(band.Name))
            order << bar;
    }
    for (QToolBar *bar : toolBars_) {
        if (!order.contains(bar))
            order << bar;
    }
    for (QToolBar *bar : order)
        window_->removeToolBar(bar);
    for (int i = 0; i < order.size(); ++i) {
        QToolBar *bar = order[i];
        // A bar takes its settings only from the layout entry at the same position; otherwise it
        // comes back with no buttons, shown and at width 0.
        const TToolBarBand *band = i < layout.size() && layout[i].Name == bar->objectName() ? &layout[i] : nullptr;
        // A break is never put before the first band, which would only add an empty row.
        if (band && band->Break && i > 0)
            window_->addToolBarBreak(Qt::TopToolBarArea);
        window_->addToolBar(Qt::TopToolBarArea, bar);
        fillToolBar(bar, band ? band->Items : QStringList());
        const int width = band ? band->Width : 0;
        bar->setProperty(kWidthProperty, width);
        // A width is kept as the least the band takes: buttons never hide.
        bar->setMinimumWidth(qMax(0, width));
        bar->setVisible(band ? band->Visible : true);
    }
    toolBars_ = order;
    // The buttons are new widgets after filling, so flat style, tool tips and the reopen pop-up
    // must be set again, and the toggles synced.
    ApplyToolBarOptions();
    UpdateActionsToolBar();
    emit ToolBarsChanged();
}

void TMainActions::InitToolBars()
{
    bool discard = false;
    // The saved layout can be dropped only on the first run after a version change; the previous
    // version number is read from the Config section of the settings file.
    if (Config::VersionChanged()) {
        TMyIniFile settings(Config::ConfigFileName());
        if (settings.Load() && settings.OpenSection(QStringLiteral("Config")))
            discard = ToolBarLayout::DiscardsLayoutOf(settings.ReadString(QStringLiteral("Version"), QString()));
    }
    if (discard) {
        QFile::remove(ToolBarLayout::FileName());
    } else {
        TToolBarLayout loaded;
        // The saved layout is applied only when ToolBarLayout::Load succeeds; otherwise the
        // built-in one stays.
        if (ToolBarLayout::Load(CurrentLayout(), loaded))
            ApplyLayout(loaded);
    }
    // Whatever got applied becomes the new baseline for LayoutChanged.
    lastLayoutText_ = ToolBarLayout::ToText(CurrentLayout());
    layoutChanged_ = false;
    ApplyToolBarOptions();
}

bool TMainActions::SaveToolBar()
{
    const TToolBarLayout layout = CurrentLayout();
    // On a failed save the baseline is kept, so LayoutChanged stays true and a later
    // SaveToolBarIfChanged tries again.
    if (!ToolBarLayout::Save(layout))
        return false;
    lastLayoutText_ = ToolBarLayout::ToText(layout);
    layoutChanged_ = false;
    return true;
}

bool TMainActions::LayoutChanged() const
{
    // The flag records hide and show toggles; the text comparison catches bands moved by dragging
    // since the last save or load.
    return layoutChanged_ || ToolBarLayout::ToText(CurrentLayout()) != lastLayoutText_;
}

void TMainActions::SaveToolBarIfChanged()
{
    if (LayoutChanged())
        SaveToolBar();
}

bool TMainActions::ResetToolBars()
{
    // Declining the question returns false and leaves everything unchanged.
    if (!UiHost().AskYesNo(Msg(QStringLiteral("RestoreInitialToolBar"))))
        return false;
    ApplyLayout(default_);
    // Deleting the saved file makes the next start use the built-in layout as well.
    QFile::remove(ToolBarLayout::FileName());
    lastLayoutText_ = ToolBarLayout::ToText(CurrentLayout());
    layoutChanged_ = false;
    UpdateActionsToolBar();
    return true;
}

QString TMainActions::ToolHint(const QAction *action) const
{
    // Only the caption before a tab is used, so the pair key added by UpdateActionsState is not
    // shown twice; with HintShortCuts on and the key "Ctrl+S", the hint is the caption without its
    // accelerator plus " (Ctrl+S)" in the platform's notation.
    QString hint = ActionsUnit::StripAccelerator(action->text().section(QLatin1Char('\t'), 0, 0));
    const QString key = action->property(kKeyProperty).toString();
    if (Config::Values().HintShortCuts && !key.isEmpty())
        hint += QStringLiteral(" (%1)").arg(QKeySequence(key, QKeySequence::PortableText)
                                                .toString(QKeySequence::NativeText));
    return hint;
}

void TMainActions::ApplyToolBarOptions()
{
    const TConfigValues &config = Config::Values();
    QAction *open = byName_.value(QStringLiteral("actOpen"));
    for (QToolBar *bar : toolBars_) {
        for (QAction *a : bar->actions()) {
            if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a))) {
                button->setAutoRaise(config.FlatToolBar);
                button->setToolTip(config.ToolBarHints ? ToolHint(a) : QString());
                // The Open button offers the recent maps beside it.
                if (a == open && button->menu() != menus_.value(QStringLiteral("menuReopen"))) {
                    button->setMenu(menus_.value(QStringLiteral("menuReopen")));
                    button->setPopupMode(QToolButton::MenuButtonPopup);
                }
            }
        }
    }
}

void TMainActions::toggleToolBar(const QString &toolBarName)
{
    if (QToolBar *bar = ToolBar(toolBarName)) {
        // Flips the explicit hidden state; layoutChanged_ makes LayoutChanged report the change.
        bar->setVisible(bar->isHidden());
        layoutChanged_ = true;
    }
    UpdateActionsToolBar();
}

void TMainActions::Dispatch(const QString &name)
{
    // Nothing runs while suspended_ is set or while a Running callback reports false.
    if (suspended_ || (Running && !Running()))
        return;
    QAction *a = GetActionByName(name);
    if (!a)
        return;
    // States are refreshed just before the check, so a command disabled since the last refresh is
    // not run, and one enabled since is.
    UpdateActionsState();
    if (!a->isEnabled())
        return;
    ActionsUnit::RunAction(a->objectName());
    // No refresh once the command has left Running false.
    if (!Running || Running())
        UpdateActionsState();
}

void TMainActions::UpdateActionsToolBar()
{
    for (QToolBar *bar : toolBars_) {
        // Keeps each toggle's check mark equal to whether its band is hidden.
        if (QAction *toggle = byName_.value(ToolBarLayout::ToggleOfToolBar(bar->objectName())))
            toggle->setChecked(!bar->isHidden());
    }
}

void TMainActions::UpdateActionsState()
{
    // Nothing is refreshed while the window is closing.
    if (IsClosing())
        return;
    UpdateActionsToolBar();
    const ActionsUnit::TInputs in = ActionsUnit::CurrentInputs();
    for (const ActionsUnit::TActionDef &def : ActionsUnit::Table())
        byName_.value(def.Name)->setEnabled(ActionsUnit::Enabled(def, in));
    // The editing menus belong to edit mode.
    menus_.value(QStringLiteral("Edit"))->menuAction()->setVisible(in.Edit);
    menus_.value(QStringLiteral("Align"))->menuAction()->setVisible(in.Edit);
    const TConfigValues &config = Config::Values();
    byName_.value(QStringLiteral("actLinkLinesToDevices"))->setChecked(config.LinkLines);
    byName_.value(QStringLiteral("actArrangeByLabels"))->setChecked(config.ArrangeByLabels);
    byName_.value(QStringLiteral("actShowHints"))->setChecked(g_showHints);
    byName_.value(QStringLiteral("actViewEditMode"))->setChecked(in.Edit);
    // The Forum command is visible only when the chosen language is russian, compared without
    // regard to case.
    byName_.value(QStringLiteral("actForum"))
        ->setVisible(config.Language.compare(QLatin1String("russian"), Qt::CaseInsensitive) == 0);
    // The Pause command shows what it will do.
    QAction *pause = byName_.value(QStringLiteral("actPause"));
    const bool paused = Paused && Paused();
    pause->setText(paused ? msgOr("Continue", "&Continue") : msgOr("Pause", "&Pause"));
    pause->setIcon(actionIcon(paused ? QStringLiteral("Continue") : QStringLiteral("Pause")));
    // The second of a pair shows the key it shares after a tab.
    for (auto it = pairKeys_.constBegin(); it != pairKeys_.constEnd(); ++it) {
        // The fallback key is enabled exactly while the first of its pair is disabled, so it and
        // the first command's own shortcut never compete for the key.
        it.value()->setEnabled(!byName_.value(it.key())->isEnabled());
        // The second command is entry 1 of the pair list.
        QAction *second = byName_.value(ActionsUnit::ShortcutPair(it.key()).value(1));
        const QString shown = second->text().section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') +
                              it.value()->key().toString(QKeySequence::NativeText);
        // The text is set only when it differs, so no needless changed signal is sent, which would
        // retitle a tool bar for nothing.
        if (second->text() != shown)
            second->setText(shown);
    }
}

void TMainActions::UpdateLockState()
{
    QAction *lock = byName_.value(QStringLiteral("actLock"));
    // The caption shows the opposite of the current lock state, as Unlock while locked.
    lock->setText(LockUnit::State().Locked ? msgOr("Unlock", "&Unlock...") : msgOr("Lock", "&Lock..."));
}

bool TMainActions::eventFilter(QObject *watched, QEvent *event)
{
    // With hints switched off, tool-tip events are consumed here and never reach the widget.
    if (event->type() == QEvent::ToolTip && !g_showHints)
        return true;
    return QObject::eventFilter(watched, event);
}

void TMainActions::InstallOwnHandlers()
{
    // After the balloon hint window: switched off, hints stop here first.
    qApp->installEventFilter(this);
    const auto SetActionHandler = [this](const QString &name, ActionsUnit::THandler handler) {
        handlers_.Set(name, std::move(handler));
    };
    for (const TToolBarBand &band : ToolBarLayout::BuiltIn()) {
        const QString name = band.Name;
        SetActionHandler(ToolBarLayout::ToggleOfToolBar(name), [this, name] { toggleToolBar(name); });
    }
    SetActionHandler(QStringLiteral("actResetToolbar"), [this] { ResetToolBars(); });
    SetActionHandler(QStringLiteral("actShowHints"), [] { g_showHints = !g_showHints; });
    SetActionHandler(QStringLiteral("actLinkLinesToDevices"), [] {
        // Both mapping options change only when LockUnit::CheckCanClose allows it; otherwise the
        // click does nothing.
        if (LockUnit::CheckCanClose())
            Config::Values().LinkLines = !Config::Values().LinkLines;
    });
    SetActionHandler(QStringLiteral("actArrangeByLabels"), [] {
        if (LockUnit::CheckCanClose())
            Config::Values().ArrangeByLabels = !Config::Values().ArrangeByLabels;
    });
    SetActionHandler(QStringLiteral("actClearCache"), [] {
        DNSUnit::ClearCache();
        UiHost().ShowInfo(Msg(QStringLiteral("CacheCleared")));
    });
    SetActionHandler(QStringLiteral("actHelp"), [] { HelpUnit::ShowHelpTopic(QStringLiteral("Quorvel")); });
    SetActionHandler(QStringLiteral("actFAQ"), [] { HelpUnit::ShowHelpTopic(QStringLiteral("FAQ")); });
    SetActionHandler(QStringLiteral("actAbout"), [this] { AboutUnit::ShowAbout(window_); });
    SetActionHandler(QStringLiteral("actWhatsNew"), [] { AboutUnit::ShowWhatsNew(); });
    SetActionHandler(QStringLiteral("actHomePage"), [] { AboutUnit::VisitWebSite(); });
    SetActionHandler(QStringLiteral("actSendEMail"), [] { AboutUnit::SendEMail(); });
    SetActionHandler(QStringLiteral("actDemo"), [] { AboutUnit::ShowDemo(); });
    SetActionHandler(QStringLiteral("actForum"), [] { AboutUnit::ParticipateInForum(); });
    SetActionHandler(QStringLiteral("actOurProducts"), [] { AboutUnit::DisplayOurProducts(); });
    // The inventory commands register through the same handler table and the same window.
    InventoryOptionsAction::Install(handlers_, window_);
    InventoryAction::Install(window_, SetActionHandler);
}

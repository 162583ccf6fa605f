#pragma once
// The main window's commands as widgets: one QAction per command of the
// command table, the main menu, the tool bars with their layout in
// "ToolBar.ini", and the one dispatcher every command runs through.
#include "ActionsUnit.h"
#include "ToolBarLayout.h"

#include <QHash>
#include <QObject>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QShortcut;
class QToolBar;

// Puts every item of source into destination: the commands themselves (one
// QAction shows in both menus, with its caption, picture, key, check mark,
// enabled and visible state and what it runs), separators, and sub-menus as
// new menus filled the same way. The default item stays the default.
void CopyMenuItems(const QMenu *source, QMenu *destination);

class TMainActions : public QObject
{
    Q_OBJECT
public:
    // Menus and tool bars go into window; the keys that belong to the map
    // (Tab, Del, Backspace) work while mapView has the focus.
    TMainActions(QMainWindow *window, QWidget *mapView);

    // What the enabling and the captions look at besides the map.
    std::function<bool()> Running;
    std::function<bool()> Paused;

    QAction *GetActionByName(const QString &name) const;
    const QList<QAction *> &Actions() const { return actions_; }
    QMenu *Menu(const QString &name) const { return menus_.value(name); }
    QList<QToolBar *> ToolBars() const { return toolBars_; }
    QToolBar *ToolBar(const QString &name) const;

    // The handlers of the list's own commands (tool-bar toggles, help and
    // about, the inventory); the real window's wiring installs them, a
    // window made for a moment does not.
    void InstallOwnHandlers();

    // Runs a command as its key, menu item or button does: nothing while
    // the program is not running or the customise dialog holds the list,
    // nothing for a disabled command; the key shared by a pair runs the
    // first enabled command of the pair.
    void Dispatch(const QString &name);
    // The list is held while the tool bars are customised.
    void SetSuspended(bool suspended) { suspended_ = suspended; }
    bool Suspended() const { return suspended_; }

    // Enabled states, check marks, the Pause and Lock captions, and the menus
    // shown only in edit mode, for the present state.
    void UpdateActionsState();
    // Each tool-bar toggle is checked while its tool bar is shown.
    void UpdateActionsToolBar();
    void UpdateLockState();

    // --- tool bars ---
    // The layout shown now: bands in their order on the screen.
    TToolBarLayout CurrentLayout() const;
    void ApplyLayout(const TToolBarLayout &layout);
    // The built-in layout (captured at start), which Reset returns to.
    const TToolBarLayout &DefaultLayout() const { return default_; }
    // Start: the saved layout, unless the settings come from a version
    // whose layouts are not used (the file is then deleted).
    void InitToolBars();
    bool SaveToolBar();
    // At close: written only when something changed since it was loaded.
    void SaveToolBarIfChanged();
    void SetLayoutChanged() { layoutChanged_ = true; }
    bool LayoutChanged() const;
    // Reset to the built-in layout after the question; the file is deleted.
    bool ResetToolBars();
    // "FlatToolBar", "ToolBarHints" and "HintShortCuts" on every tool bar.
    void ApplyToolBarOptions();
    // The hint of a command's tool button.
    QString ToolHint(const QAction *action) const;
    // Handlers of the window's own commands, removed with the window.
    ActionsUnit::THandlerScope &Handlers() { return handlers_; }

signals:
    void ToolBarsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions(QWidget *mapView);
    void createMenus();
    void createToolBars();
    void fillToolBar(QToolBar *bar, const QStringList &items);
    void toggleToolBar(const QString &toolBarName);

    QMainWindow *window_;
    QList<QAction *> actions_;
    QHash<QString, QAction *> byName_;
    QHash<QString, QMenu *> menus_;
    // The fallback key of each pair, by the name of the pair's first command.
    QHash<QString, QShortcut *> pairKeys_;
    mutable QList<QToolBar *> toolBars_;
    TToolBarLayout default_;
    QString lastLayoutText_;
    bool layoutChanged_ = false;
    bool suspended_ = false;
    ActionsUnit::THandlerScope handlers_;
};

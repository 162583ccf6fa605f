#pragma once
// The main window's commands without their widgets: one table of every
// command (name, caption, shortcut, main menu, picture, enabling rule), the
// rules that enable them for the state of the current map, and the registry
// through which each command's feature installs what the command runs.
#include "Join.h"

#include <QList>
#include <QString>

#include <functional>

class TDevice;

namespace ActionsUnit {

// When a command is enabled. S is the single selected device (one device
// selected), E the current map's edit mode; D, L, B the numbers of selected
// devices, lines and labels.
enum class TRule {
    Always,
    CopyAddress,   // S is probed by address
    OpenDevice,    // S can be opened
    PlainAddress,  // S has a plain address
    AnyDevice,     // D > 0
    Suspend,       // a selected device that may be suspended is not
    Resume,        // a selected device that may be suspended is
    HasState,      // S has a state
    Back,          // a map to go back to is remembered
    TraceRoute,    // S is probed
    Single,        // S exists
    SingleEdit,    // S exists and E
    AnyEdit,       // anything selected and E
    Any,           // anything selected
    Paste,         // the clipboard can paste and E
    Align,         // B + D > 1 and E
    CenterLines,   // D + B > 0 and E
    OneLineEdit,   // L = 1 and E
    LinesEdit,     // L > 0 and E
    OneLine,       // L = 1
    Edit,          // E
    Undo,          // the history has a step back
    Redo,          // the history has a step forward
    ServerCopy,    // the current map has a master copy on a maps server
};

struct TActionDef {
    QString Name;
    // The caption with its accelerator ("&").
    QString Caption;
    // Portable key text ("Ctrl+Shift+Z"); empty for none.
    QString Shortcut;
    // The main menu the command sits in, which is also its category in the
    // customise dialog.
    QString Menu;
    TRule Rule = TRule::Always;
    bool Checkable = false;
    // The picture's file base name under "Images/Actions"; empty for none.
    QString Picture;
};

// Every command, in the order of the action list.
const QList<TActionDef> &Table();
// The command of that name; nullptr when none. The older names of the two
// rotate commands are accepted too.
const TActionDef *Find(const QString &name);
// The name a command is known by now ("actClockWise" is
// "actRotateClockwise"); other names unchanged.
QString CanonicalName(const QString &name);
// The main menus in their order on the menu bar.
QStringList Menus();
// The caption without its accelerator characters ("&&" stays one "&").
QString StripAccelerator(const QString &caption);

// The two pairs of commands that share a key: the key is registered on the
// first one of each pair only, which runs the first enabled command of the
// pair; empty when the name is in no pair.
QStringList ShortcutPair(const QString &name);

// What the rules look at.
struct TInputs {
    bool HasMap = false;
    int D = 0;
    int L = 0;
    int B = 0;
    bool Edit = false;
    // Of the single selected device; false without one.
    bool SCanPing = false;
    bool SCanOpen = false;
    bool SPlainAddress = false;
    bool SHasState = false;
    bool SNeedProbe = false;
    bool AnyToSuspend = false;
    bool AnyToResume = false;
    bool CanPaste = false;
    bool CanGoBack = false;
    bool CanUndo = false;
    bool CanRedo = false;
    bool HasServerCopy = false;
    // A command chosen from the device pop-up menu acts on the device under
    // the right click: it stands for S whatever else is selected.
    bool PopupTarget = false;
};

bool Enabled(TRule rule, const TInputs &in);
inline bool Enabled(const TActionDef &def, const TInputs &in) { return Enabled(def.Rule, in); }

// The inputs of the current map, the clipboard and the undo history; the
// parts owned by later features come from their hooks.
TInputs CurrentInputs();
// A map to go back to (Up One Map) is remembered; the device pop-up menu
// installs it while it exists.
extern TJoin<bool()> CanGoBack;
// The current map has a master copy on a maps server; the desktop's wiring
// installs it.
extern TJoin<bool()> HasServerCopy;
// The device of the pop-up menu open now, nullptr without one; the device
// pop-up menu installs it while it exists.
extern TJoin<const TDevice *()> PopupDevice;

// What a command runs, installed by the feature that does the work. A
// command without a handler exists all the same and does nothing. A command
// has one handler: a second one for the name is refused and reported in the
// error list; nullptr removes the handler of the name.
using THandler = std::function<void()>;
void SetActionHandler(const QString &name, THandler handler);
bool HasActionHandler(const QString &name);
// Runs the handler; false when the command has none.
bool RunAction(const QString &name);
// Every handler removed (tests).
void ClearActionHandlers();

// Handlers that live as long as an object of the window: whatever was
// installed through the scope is removed with it.
class THandlerScope {
public:
    THandlerScope() = default;
    THandlerScope(const THandlerScope &) = delete;
    THandlerScope &operator=(const THandlerScope &) = delete;
    ~THandlerScope();
    void Set(const QString &name, THandler handler);

private:
    QList<std::pair<QString, quint64>> installed_;
};

} // namespace ActionsUnit

#pragma once
// The customise dialog of the tool bars: which tool bars are shown, flat
// buttons and hints, and the commands by menu, which are dragged onto a tool
// bar to become buttons; a button dragged off its tool bar goes away.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolBar;
class TMainActions;

class TToolBarCfgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TToolBarCfgForm(TMainActions *actions, QWidget *parent = nullptr);
    ~TToolBarCfgForm() override;

    // The command of the main window: the dialog shown without blocking
    // other windows, the command list held until it is closed, then the
    // settings saved.
    static void Execute(TMainActions *actions, QWidget *parent);

    QListWidget *edToolbars = nullptr;
    QCheckBox *cbFlat = nullptr;
    QCheckBox *cbHints = nullptr;
    QCheckBox *cbShortCuts = nullptr;
    QListWidget *edCategories = nullptr;
    QListWidget *edActions = nullptr;
    QLabel *lbHint = nullptr;
    QPushButton *btReset = nullptr;
    QPushButton *btClose = nullptr;

    // Fills the lists from the window as it is now.
    void Fill();

    // A drag: from the command list (a command's name, or "-" for a
    // separator) or off a tool bar (the button leaves it at once). It ends on
    // a tool bar at a position (-1: at its end), where the button stays, or
    // anywhere else, where it is gone.
    void StartActionDrag(const QString &item);
    void StartButtonDrag(QToolBar *bar, int index);
    void EndDrag(QToolBar *target, int index);
    bool Dragging() const { return !dragged_.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillActions();
    void setButtonsDraggable(bool on);
    void runDrag(QWidget *source);
    // The place in a tool bar where a drop at pos goes.
    static int dropIndex(QToolBar *bar, const QPoint &pos);

    TMainActions *actions_;
    QString dragged_;
    bool dropped_ = false;
    QPoint pressPos_;
    QWidget *pressed_ = nullptr;
};

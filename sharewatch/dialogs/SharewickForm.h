#pragma once
// The watcher window: what is connected now and the history, each a tree of
// connection -> share -> open file, an information panel for the selected
// node, the kick commands and the status line. The trees follow every
// merge while the window is open.
#include <QDialog>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCommon;
class TConnection;
class TConnections;

class TSharewickForm : public QDialog {
    Q_OBJECT
public:
    explicit TSharewickForm(QWidget *parent = nullptr);
    ~TSharewickForm() override;

    // The open window, if any.
    static TSharewickForm *Instance();

    // After a merge: the trees that changed are shown again; the status and
    // the information panel always.
    void OnChanged(bool currentChanged, bool formerChanged);
    void UpdateStatus();
    void UpdateInfo();
    void UpdateConnectedTime();
    // The kick commands' check marks from the kick status.
    void UpdateKickActions();
    // Both trees from the lists.
    void ShowTrees();

    // The selected node's item on the page shown, nullptr when none; the
    // selected connection (also for a share or file below it).
    TCommon *SelectedItem() const;
    TConnection *SelectedConnection() const;
    // Selects the node at that path of comments on the page's tree.
    bool SelectPath(int page, const QStringList &path);
    QStringList SelectedPath(int page) const;

    // Commands.
    void Kick();
    void AddToKickList();
    void DeleteFromKickList();
    void Refresh();
    void SetKickStatus(int status);
    void ClearHistory();
    void Options();
    void Report();
    void OpenFile();
    void OpenComputer();
    void SelectOnMap();

    QTabWidget *Pages;
    QTreeWidget *tvCurrent;
    QTreeWidget *tvFormer;
    QTreeWidget *edInfo;
    QSplitter *Splitter;
    QLabel *lbStatus;
    QToolBar *ToolBar;
    QMenu *PopupMenu;
    QAction *actKick;
    QAction *actAdd;
    QAction *actDelete;
    QAction *actRefresh;
    QAction *actKickNobody;
    QAction *actKickEverybody;
    QAction *actKickAccordingToKicklist;
    QAction *actOptions;
    QAction *actClear;
    QAction *actSelect;
    QAction *actHelp;
    QAction *actExit;
    QAction *actReport;
    QAction *actOpenFile;
    QAction *actOpenComputer;

protected:
    void changeEvent(QEvent *event) override;

private:
    QTreeWidget *tree(int page) const;
    const TConnections &list(int page) const;
    void fillTree(int page);
    void addInfo(const QString &caption, const QString &value);
    void updateActions();

    QTimer *clock_;
    bool filling_ = false;
};

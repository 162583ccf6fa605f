#pragma once
// The inventory window: the computers grouped by department on the left, the
// shown computer's snapshot, history and user-defined values on the right,
// with the store's actions, reports and exports in its menus and tool bar.
#include "Join.h"
#include "InventoryWindowModel.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;
class QListWidget;
class QPushButton;
class QComboBox;
class TICPValue;
class TICPValues;

// The dialogs the window opens but does not own; unset ones are not offered.
class TInventoryWindow : public QDialog {
    Q_OBJECT
public:
    explicit TInventoryWindow(QWidget *parent = nullptr);
    ~TInventoryWindow() override;

    // The dialogs the window opens, which the desktop's wiring installs: the
    // options on a page of "LastInvPage" (0: the last one shown), and the
    // find criteria.
    static TJoin<bool(QWidget *parent, int page)> OptionsDialog;
    static TJoin<bool(QWidget *parent)> FindDialog;
    // Finds the map device of one of the addresses and host name given and
    // has the main window select it; true when found. The desktop's wiring
    // installs it; without it a double click does nothing.
    static TJoin<bool(const QStringList &addresses)> MapLink;
    // The hint of the map device of one of the addresses and host name given
    // (empty when there is none), shown while the mouse is over a computer;
    // the desktop's wiring installs it.
    static TJoin<QString(const QStringList &addresses)> MapHint;
    QString mapHint(const QTreeWidgetItem *item) const;
    // A double click on the computer: its device selected on the map closes
    // the window.
    void ShowOnMap();

    // Rebuilds the list and tree and selects the computer named (or this
    // computer's record when empty or not found).
    void Refresh(const QString &selectText = {});
    void Resort();
    void DoRefresh(bool saveFirst);
    void ShowCurrentInventory();
    void ApplyOptions();

    QAction *Action(const QString &name) const { return actions_.value(name); }
    // The record shown; nullptr on a department.
    TInventoryData *Current() const { return current_; }
    // Selects the computer's node; false when the tree has none.
    bool SelectHost(const QString &hostName);
    QString SelectedText() const;
    const std::vector<InventoryWindowModel::TTreeNode> &Nodes() const { return nodes_; }
    // -1 when none: the selected department, or the selected computer's.
    int SelectedDepartment() const;
    void MoveSelectedTo(int department);
    // A computer dragged onto the item: onto a department or one of its
    // computers moves it there, anywhere else out of every department.
    void DropOn(QTreeWidgetItem *target);

    QTreeWidget *edList;
    QTabWidget *pcPages;
    QLineEdit *edHostName, *edUserName, *edWindows, *edServicePack;
    QLabel *lbProcessor, *lbTime, *lbDisplay, *lbDiskTotal, *lbDiskFree;
    QLineEdit *edIPAddresses, *edMACAddresses;
    QTreeWidget *edDrives;
    QTreeWidget *edHardware;
    QListWidget *edSoftware;
    QLineEdit *edSWName, *edSWVersion, *edSWDeveloper, *edSWHomePage;
    QLabel *lbHomePage;
    QPushButton *btGo;
    QTreeWidget *edHistory;
    QTabWidget *pcAdditional;
    QTableWidget *edComputerValues;
    QListWidget *edUsers;
    QTableWidget *edUserValues;
    QTreeWidget *edJournals;
    QTableWidget *edRecordValues;
    QComboBox *cbDepartment;
    QSplitter *spMain;

protected:
    // Edits the user was not yet asked about stay as typed: the window saves
    // them as it closes.
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;
    // A drop on the computer tree moves to a department, the mouse over a
    // computer shows its map device's hint, a click on a value shown as a
    // link opens it.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The window is the owner of the arrivals join for as long as it lives.
    TJoinOwner joinOwner_{"TInventoryWindow"};
    QAction *addAction(const char *name, const char *caption, const QString &shortcut,
                       std::function<void()> handler);
    void buildMenus();
    void buildReportMenu(QMenu *menu, bool wholeStore);
    void buildPages();
    void rebuildDepartmentChoices();
    // Shows the values in the table: edit controls in edit mode, else text,
    // pictures and links.
    void Visualize(QTableWidget *table, TICPValues *values);
    // A value's control changed its text.
    void OnChange(TICPValue *value, const QString &text);
    // The list button beside a List value: its definition dialog.
    void OnSpeedButtonClick(TICPValue *value);
    // A click on a value shown as a link.
    void OnLabelClick(const QString &target);
    void valueEdited(QTableWidget *table, int row);
    void showEditModeState();
    void updateHistory();
    void updateSoftwareDetail();
    void updateUserDetail();
    void updateRecordDetail();
    void searchAgain(bool fromFindDialog);
    void openOptions(int page);
    void addComputer();
    void deleteComputer();
    void importFolder();
    void unite();
    void undo();
    void clearHistory();
    void addUser();
    void deleteUser();
    void addRecord();
    void deleteRecord();
    void addSoftware();
    void addHardware(int classIndex);
    void deleteEntry();
    void generalEdited();
    void softwareEdited();
    void storeExpansion(QTreeWidgetItem *item, bool expanded);
    void storeWindowState();
    InventoryWindowModel::THistoryFilterTarget historyFilterTarget() const;
    void updateHistoryFilterActions();
    void setHistoryFilter(bool on);
    void departmentRenamed(QTreeWidgetItem *item);

    QHash<QString, QAction *> actions_;
    std::vector<InventoryWindowModel::TTreeNode> nodes_;
    std::vector<QTreeWidgetItem *> items_;
    TInventoryData *current_ = nullptr;
    int updating_ = 0;
    // An inventory arrived for the record shown, or for another computer:
    // shown, or the list sorted again, once no question of the window is
    // open.
    void inventoryArrived(TInventoryData *record);
    void showArrived();
    bool arrivedShown_ = false;
    bool arrivedOther_ = false;
    QTimer *arrivedTimer_ = nullptr;
    // Snapshots that edits not saved were typed into, each replaced by an
    // inventory that arrived: the record keeps one of the two as the user
    // chooses. Until then the record counts as edited.
    struct THeldEdits {
        TInventoryData *Record = nullptr;
        QString HostName;
        std::unique_ptr<TInventory> Edited;
    };
    std::vector<THeldEdits> heldEdits_;
    void editedSnapshotReplaced(TInventoryData *record, std::unique_ptr<TInventory> edited);
    // Each record with held edits takes what arrived when the user says so
    // (ask), else its edits back. True when the record shown kept its edits.
    bool chooseHeldEdits(bool ask);
    // Held edits of the host are no longer the record's (it went).
    void forgetHeldEdits(const QString &hostName);

    QMenu *menuAddHardware_ = nullptr;
    QMenu *menuMoveTo_ = nullptr;
    QMenu *menuDepartmentReport_ = nullptr;
};

namespace InventoryWindowUnit {
// The window, modal, on the computer named by selectText (an address or a
// host name; this computer when empty). Modified records are saved without
// asking and "Inventory.ini" is written when it closes.
void ShowInventoryData(QWidget *parent, const QString &selectText = {});
// The file dialog's filter of a File field's stored filter lines
// ("Web Page (*.htm; *.html)" gives "Web Page (*.htm *.html)"), entries
// separated by ";;"; "*.*" stands for every file.
QString FileDialogFilter(const QString &storedFilter);
// The filter of a Picture field: the pictures the program reads.
QString PictureFilter();
} // namespace InventoryWindowUnit

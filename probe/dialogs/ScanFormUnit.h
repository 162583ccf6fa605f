#pragma once
// The port scanner window: a scan page with the ports that accepted, and an
// options page that edits copies of the port list. OK keeps the copies and
// writes "PortScan.ini"; Cancel drops them.
#include "ScanUnit.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TScanForm : public QDialog {
    Q_OBJECT
public:
    explicit TScanForm(QWidget *parent = nullptr);
    ~TScanForm() override;

    // Scans only this address (with every port to scan), alive or not.
    void SetSingleAddress(const QString &address);
    void ShowScanPage();
    void ShowOptionsPage();
    // Starts a scan of the current map's taking-part devices (or of the
    // single address) over the window's ports.
    void Scan();
    // Ends the running scan at once.
    void OnStop();

    // The port list being edited and the rows found.
    const TPortInfos &PortCopies() const { return ports_; }
    const std::vector<TScanRow> &Rows() const { return rows_; }
    bool Scanning() const;
    void SetScanOptions(const TPortScanOptions &options) { options_ = options; }

    QTabWidget *Pages;
    // Scan page.
    QTreeWidget *edList;
    QLabel *lbStatus;
    QProgressBar *ProgressBar;
    QPushButton *btScan;
    QPushButton *btStop;
    // Options page.
    QListWidget *edPortsList;
    QPushButton *btAdd;
    QPushButton *btDelete;
    QLineEdit *edName;
    QSpinBox *edPort;
    QLineEdit *edCommand;
    QCheckBox *cbScan;
    QToolButton *PortImage;
    QRadioButton *cbScanAllComputers;
    QRadioButton *cbScanOnlyActiveComputers;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void accept() override;
    void reject() override;
    void setStatus(const QString &text, bool bold, bool maroon = false);
    void addRows(const std::vector<TScanRow> &rows);
    void fillPortsList();
    void showPort(int index);
    void storePort();
    void choosePortImage();
    void updateCaption();
    QIcon portIcon(const QString &image) const;

    TPortInfos ports_;
    std::vector<TScanRow> rows_;
    std::unique_ptr<TPortScan> scan_;
    // The last stopped scan: a stop may come from inside its own delivery,
    // so it is freed at the next scan or with the window, never later.
    std::unique_ptr<TPortScan> stopped_;
    TPortScanOptions options_;
    QString singleAddress_;
    QString scanCaption_;
    int shownPort_ = -1;
    bool loading_ = false;
};

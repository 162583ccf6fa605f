#pragma once
// The database export's dialog: the tables filled one after the other, the
// current one in bold with the progress beside it; started by hand from the
// inventory window or, in automatic mode, by the daily schedule, when it
// starts at once and closes itself at the end.
#include <QDialog>

#include <memory>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TDatabaseExport;

class TInventoryADOForm : public QDialog {
    Q_OBJECT
public:
    explicit TInventoryADOForm(QWidget *parent = nullptr);
    ~TInventoryADOForm() override;

    // Automatic mode: the export starts 250 ms after the dialog shows, and
    // the dialog closes when it ends, whatever the outcome.
    bool Auto = false;
    // The connection the dialog exports to; the editor changes it.
    QString ConnectionString;
    // The last run ended with every table written.
    bool Succeeded() const { return succeeded_; }
    bool Exporting() const;

    QLabel *Label1;
    QLabel *TableLabel(int table) const;
    QProgressBar *ProgressBar1;
    QPushButton *btHelp;
    QPushButton *btClose;
    QPushButton *btCfgADO;
    QPushButton *btNext;
    QPushButton *btEditTemplateFile;
    QPushButton *btStop;

    void btNextClick();
    void btStopClick();

signals:
    // A run ended (after the buttons were put back).
    void ExportEnded(bool ok);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void btCfgADOClick();
    void tableStarted(int table, int count);
    void finished(bool ok, const QString &message);
    void endTable();
    void idle();

    QGridLayout *tables_;
    std::vector<QLabel *> labels_;
    int current_ = -1;
    bool succeeded_ = false;
    QTimer *timer_;
    std::unique_ptr<TDatabaseExport> export_;
};

namespace InventoryADOFormUnit {
// LastDate becomes today and is saved; the dialog runs (in automatic mode
// when autoMode), and its connection string is saved afterwards.
void BeginADOExport(bool autoMode);
} // namespace InventoryADOFormUnit

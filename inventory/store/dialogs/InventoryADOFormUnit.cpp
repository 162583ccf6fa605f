/*
 * Runs a TDatabaseExport and shows its progress. There is one label per export table, placed in a
 * grid in kShown order; the table being written is shown in bold, with the progress bar moved
 * beside it. btNextClick loads the SQL template and the inventory data and creates the export
 * object once. It then connects the export's TableStarted, Progress and Finished signals to
 * tableStarted, a progress lambda and finished, and starts it. finished puts the buttons back,
 * reports the outcome, emits ExportEnded and, in Auto mode, closes the dialog. BeginADOExport
 * wraps one run with saving the configuration and setting the export-busy flag.
 */
#include "InventoryADOFormUnit.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "ConnectionFormUnit.h"
#include "ErrorsUnit.h"
#include "ExecuteUnit.h"
#include "HelpUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryDatabaseUnit.h"
#include "LanguageUnit.h"
#include "LockFormUnit.h"
#include "MyStrUnit.h"
#include "ObjectDialogUnit.h"
#include "QtUiHost.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The labels in the order the dialog lists them; the export fills the
// tables in the order of InventoryExportUnit::Tables().
const char *const kShown[] = {"COMPUTERS",       "CLASSES",           "HARDWARE",   "SOFTWARE",
                              "HISTORY",         "ADDITIONAL_EDITORS", "ADDITIONAL_VALUES",
                              "USER_EDITORS",    "USERS",             "USER_VALUES", "JOURNAL_EDITORS",
                              "JOURNALS",        "JOURNAL_RECORDS",   "JOURNAL_VALUES", "DEPARTMENTS"};

} // namespace

TInventoryADOForm::TInventoryADOForm(QWidget *parent) : QDialog(parent), timer_(new QTimer(this))
{
    Trace("IAFU.TIAF.FormCreate");
    setObjectName(QStringLiteral("InventoryADOForm"));
    setWindowTitle(QStringLiteral("Export to ADO Database"));
    Label1 = new QLabel(QStringLiteral("The inventory is written into these tables of the database:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    auto *group = new QGroupBox(QStringLiteral("Current table"), this);
    group->setObjectName(QStringLiteral("gbCurrentTable"));
    tables_ = new QGridLayout(group);
    tables_->setColumnStretch(1, 1);
    tables_->setVerticalSpacing(2);
    // Labels are made in the export's own table order, so labels_[i] belongs to the table index i
    // that the export's signals carry; only the grid uses the order of kShown.
    for (const TExportTableDef &t : InventoryExportUnit::Tables()) {
        // Unnamed: table names are no texts to translate.
        auto *l = new QLabel(QLatin1String(t.Name), group);
        labels_.push_back(l);
    }
    int row = 0;
    // Each label is placed at the row of its name in kShown; a label whose text is not in kShown
    // gets no grid row.
    for (const char *name : kShown) {
        for (QLabel *l : labels_) {
            if (l->text() == QLatin1String(name))
                tables_->addWidget(l, row++, 0);
        }
    }
    ProgressBar1 = new QProgressBar(group);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    // The bar is as tall as a label, so moving it beside a row leaves the row height alone.
    // Tables() must not be empty, since front() is read here.
    ProgressBar1->setMaximumHeight(labels_.front()->sizeHint().height());
    // This range is only a placeholder until tableStarted sets it from the row count of the table.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->hide();

    const auto button = [this](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QLatin1String(name));
        // With autoDefault off, only btNext reacts to Enter.
        b->setAutoDefault(false);
        return b;
    };
    btHelp = button("btHelp", "Help");
    btEditTemplateFile = button("btEditTemplateFile", "&Edit table creation script");
    btCfgADO = button("btCfgADO", "&Configure ADO connection");
    btNext = button("btNext", "&Export");
    btNext->setDefault(true);
    btStop = button("btStop", "&Stop");
    btStop->hide();
    btClose = button("btClose", "&Close");

    auto *all = new QVBoxLayout(this);
    all->addWidget(Label1);
    all->addWidget(group, 1);
    auto *tools = new QHBoxLayout;
    tools->addWidget(btCfgADO);
    tools->addWidget(btEditTemplateFile);
    tools->addStretch(1);
    all->addLayout(tools);
    auto *foot = new QHBoxLayout;
    foot->addWidget(btHelp);
    foot->addStretch(1);
    foot->addWidget(btNext);
    foot->addWidget(btStop);
    foot->addWidget(btClose);
    all->addLayout(foot);
    resize(440, 0);

    connect(btHelp, &QPushButton::clicked, this, [] { HelpUnit::ShowHelpTopic(QStringLiteral("InventoryADO")); });
    connect(btEditTemplateFile, &QPushButton::clicked, this, [] {
        TExecuteThread::Create(QStringLiteral("xdg-open"), QStringList{InventoryExportUnit::SQLTemplateFileName()});
    });
    connect(btCfgADO, &QPushButton::clicked, this, &TInventoryADOForm::btCfgADOClick);
    connect(btNext, &QPushButton::clicked, this, &TInventoryADOForm::btNextClick);
    connect(btStop, &QPushButton::clicked, this, &TInventoryADOForm::btStopClick);
    connect(btClose, &QPushButton::clicked, this, &TInventoryADOForm::reject);
    // Automatic mode waits for the program to have started.
    connect(timer_, &QTimer::timeout, this, [this] {
        // The timer keeps firing every 250 ms until the program is running and the dialog is not
        // closing; it then stops and starts the export once.
        if (IsClosingOrNotStarted())
            return;
        timer_->stop();
        btNextClick();
    });

    ObjectDialog::Translate(this);
}

TInventoryADOForm::~TInventoryADOForm() = default;

QLabel *TInventoryADOForm::TableLabel(int table) const
{
    // An out-of-range index gives null; endTable relies on this when current_ is -1.
    return table >= 0 && table < int(labels_.size()) ? labels_[size_t(table)] : nullptr;
}

bool TInventoryADOForm::Exporting() const
{
    // False before the first run, when no export object exists yet.
    return export_ && export_->Running();
}

void TInventoryADOForm::showEvent(QShowEvent *event)
{
    Trace("IAFU.TIAF.FormShow");
    QDialog::showEvent(event);
    // An export needs a connection; without one, the focus goes to the button that configures it.
    btNext->setEnabled(!ConnectionString.isEmpty());
    if (ConnectionString.isEmpty())
        btCfgADO->setFocus();
    if (Auto)
        timer_->start(250);
}

void TInventoryADOForm::btCfgADOClick()
{
    // The editor changes ConnectionString in place; the Export button follows its new emptiness.
    ConnectionFormUnit::EditConnection(this, ConnectionString);
    btNext->setEnabled(!ConnectionString.isEmpty());
}

void TInventoryADOForm::btNextClick()
{
    // A click while a run is in progress is ignored, so two runs never overlap.
    if (Exporting())
        return;
    btNext->hide();
    btStop->show();
    btCfgADO->setEnabled(false);
    // Cleared first, so Succeeded reads false during the run and after an early failure.
    succeeded_ = false;
    QString script, error;
    // A template that fails to load ends the run through finished, which puts the buttons back and
    // reports the error.
    if (!InventoryExportUnit::LoadSQLTemplate(script, error)) {
        finished(false, error);
        return;
    }
    InventoryDataUnit::LoadInventoryDatas();
    // The export object is created and connected only once; later runs reuse it, so each signal
    // reaches the dialog only once.
    if (!export_) {
        export_ = std::make_unique<TDatabaseExport>();
        connect(export_.get(), &TDatabaseExport::TableStarted, this, &TInventoryADOForm::tableStarted);
        connect(export_.get(), &TDatabaseExport::Progress, this, [this](int table, int done) {
            // Progress reported for a table other than the one in bold is dropped.
            if (table == current_)
                ProgressBar1->setValue(done);
        });
        connect(export_.get(), &TDatabaseExport::Finished, this, &TInventoryADOForm::finished);
    }
    export_->Start(ConnectionString, script);
}

void TInventoryADOForm::tableStarted(int table, int count)
{
    // The previous table is first put back to normal weight.
    endTable();
    current_ = table;
    // The table index must be valid: the label is used without a null check.
    QLabel *label = TableLabel(table);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // The bar runs beside the current table.
    int row = 0, column = 0, rows = 0, columns = 0;
    // Finds the grid row of the label, so that the bar can be placed in column 1 of that row.
    tables_->getItemPosition(tables_->indexOf(label), &row, &column, &rows, &columns);
    tables_->removeWidget(ProgressBar1);
    tables_->addWidget(ProgressBar1, row, 1);
    // qMax keeps the range at least 0..1: a table with 0 rows would otherwise give range 0..0,
    // which QProgressBar shows as a busy indicator.
    ProgressBar1->setRange(0, qMax(count, 1));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
}

void TInventoryADOForm::endTable()
{
    if (QLabel *label = TableLabel(current_)) {
        QFont normal = label->font();
        normal.setBold(false);
        label->setFont(normal);
    }
    current_ = -1;
    ProgressBar1->setValue(0);
    ProgressBar1->hide();
}

void TInventoryADOForm::idle()
{
    btStop->hide();
    btNext->show();
    btCfgADO->setEnabled(true);
}

void TInventoryADOForm::btStopClick()
{
    if (export_)
        export_->Stop();
}

void TInventoryADOForm::finished(bool ok, const QString &message)
{
    // While the dialog is closing, the labels and the bar are left as they are.
    if (!IsClosing())
        endTable();
    idle();
    // A message counts as failure even when ok is true: ok with the message "x" gives Succeeded
    // false and shows the error, yet ExportEnded still carries true.
    succeeded_ = ok && message.isEmpty();
    if (!message.isEmpty()) {
        // Without a window to show it in, the error list keeps it.
        if (Auto)
            AddError(message);
        else
            ShowError(message);
    } else if (ok && !Auto) {
        ShowInfo(Msg(QStringLiteral("ExportSuccessfully")));
    }
    // Emitted after idle, so receivers see the buttons in their idle state.
    emit ExportEnded(ok);
    if (Auto)
        accept();
}

void TInventoryADOForm::reject()
{
    // Close stops the run; rows written stay written.
    timer_->stop();
    // Destroying the export object ends the run and its signal connections before the dialog
    // closes.
    export_.reset();
    QDialog::reject();
}

namespace InventoryADOFormUnit {

void BeginADOExport(bool autoMode)
{
    // LastDate is set and saved before the dialog opens, whatever the outcome of the run.
    TInventoryOptions &o = InventoryConfigUnit::Options();
    o.LastDate = DateToStrYMD(Now().date());
    InventoryConfigUnit::SaveInventoryConfig();
    // The busy flag covers the dialog's whole lifetime and is cleared after it has been destroyed.
    InventoryDatabaseUnit::SetExportBusy(true);
    {
        TInventoryADOForm form(QtUiHostParent());
        form.Auto = autoMode;
        form.ConnectionString = o.ConnectionString;
        LockUnit::Process(&form);
        form.exec();
        // The connection string is taken back whether the run succeeded, failed or was cancelled.
        o.ConnectionString = form.ConnectionString;
    }
    InventoryConfigUnit::SaveInventoryConfig();
    InventoryDatabaseUnit::SetExportBusy(false);
}

} // namespace InventoryADOFormUnit

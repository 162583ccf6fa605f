/*
 * Edits the options of the SQL-file export: the target file, the date/time format with a live
 * example, and the command separator. Load copies the shared options into the widgets and Store
 * copies them back; UpdateCurrentState enables the custom fields and redraws the example on each
 * toggle or edit. ChangeData runs Load, LockUnit::Process, the modal exec, then Store and the
 * config save only on OK, and ExportToSQLFile runs ChangeData before the export itself and reports
 * its outcome.
 */
#include "ExportToSQLFormUnit.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "ExecuteUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryExportUnit.h"
#include "LanguageUnit.h"
#include "LockFormUnit.h"
#include "MyStrUnit.h"
#include "ObjectDialogUnit.h"
#include "QtUiHost.h"
#include "UiHost.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TExportToSQLForm::TExportToSQLForm(QWidget *parent) : QDialog(parent)
{
    Trace("ETSFU.TETSF.FormCreate");
    setObjectName(QStringLiteral("ExportToSQLForm"));
    setWindowTitle(QStringLiteral("Export to SQL File"));
    // Takes and returns QWidget, so each widget is assigned to its typed member first and named in
    // a second statement.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    edSQLFile = new QLineEdit(this);
    named(edSQLFile, "edSQLFile");
    btSQLFile = new QPushButton(QStringLiteral("..."), this);
    named(btSQLFile, "btSQLFile");
    btSQLFile->setAutoDefault(false);
    btSQLFile->setFixedWidth(32);
    btEditTemplateFile = new QPushButton(QStringLiteral("&Edit table creation script"), this);
    named(btEditTemplateFile, "btEditTemplateFile");
    btEditTemplateFile->setAutoDefault(false);

    auto *dateGroup = new QGroupBox(QStringLiteral("Date/time format"), this);
    named(dateGroup, "gbDateTimeFormat");
    rbWindows = new QRadioButton(QStringLiteral("As in the &system"), dateGroup);
    named(rbWindows, "rbWindows");
    rbCustomDateTime = new QRadioButton(QStringLiteral("C&ustom:"), dateGroup);
    named(rbCustomDateTime, "rbCustomDateTime");
    edCustomDateTimeFormat = new QLineEdit(dateGroup);
    named(edCustomDateTimeFormat, "edCustomDateTimeFormat");
    auto *exampleCaption = new QLabel(QStringLiteral("Example:"), dateGroup);
    named(exampleCaption, "lbExample");
    lbDateTimeExample = new QLabel(dateGroup);
    named(lbDateTimeExample, "lbDateTimeExample");
    lbDateTimeExample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *dateLayout = new QGridLayout(dateGroup);
    dateLayout->addWidget(rbWindows, 0, 0, 1, 2);
    dateLayout->addWidget(rbCustomDateTime, 1, 0);
    dateLayout->addWidget(edCustomDateTimeFormat, 1, 1);
    dateLayout->addWidget(exampleCaption, 2, 0);
    dateLayout->addWidget(lbDateTimeExample, 2, 1);
    // The group makes the two radios exclusive explicitly, alongside the exclusivity they get from
    // sharing a group box.
    auto *dateButtons = new QButtonGroup(this);
    dateButtons->addButton(rbWindows);
    dateButtons->addButton(rbCustomDateTime);

    auto *sepGroup = new QGroupBox(QStringLiteral("Commands separator"), this);
    named(sepGroup, "gbCommandsSeparator");
    rbSemicolon = new QRadioButton(QStringLiteral("';' (semi&colon)"), sepGroup);
    named(rbSemicolon, "rbSemicolon");
    rbCustomSeparator = new QRadioButton(QStringLiteral("Cus&tom:"), sepGroup);
    named(rbCustomSeparator, "rbCustomSeparator");
    edSeparator = new QLineEdit(sepGroup);
    named(edSeparator, "edSeparator");
    auto *sepLayout = new QGridLayout(sepGroup);
    sepLayout->addWidget(rbSemicolon, 0, 0, 1, 2);
    sepLayout->addWidget(rbCustomSeparator, 1, 0);
    sepLayout->addWidget(edSeparator, 1, 1);
    auto *sepButtons = new QButtonGroup(this);
    sepButtons->addButton(rbSemicolon);
    sepButtons->addButton(rbCustomSeparator);

    auto *all = new QVBoxLayout(this);
    all->addWidget(ObjectDialog::Label(this, "lbSQLFile", "SQL &file:", edSQLFile));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(edSQLFile, 1);
    fileRow->addWidget(btSQLFile);
    all->addLayout(fileRow);
    auto *scriptRow = new QHBoxLayout;
    scriptRow->addStretch(1);
    scriptRow->addWidget(btEditTemplateFile);
    all->addLayout(scriptRow);
    all->addWidget(dateGroup);
    all->addWidget(sepGroup);
    all->addStretch(1);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("InventorySQL"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    resize(440, 0);

    connect(btSQLFile, &QPushButton::clicked, this, &TExportToSQLForm::btSQLFileClick);
    // The template file is handed to xdg-open through a TExecuteThread, so the desktop's default
    // application opens it.
    connect(btEditTemplateFile, &QPushButton::clicked, this, [] {
        TExecuteThread::Create(QStringLiteral("xdg-open"), QStringList{InventoryExportUnit::SQLTemplateFileName()});
    });
    // Every toggle and every keystroke in the two custom fields refreshes the enabled state and
    // the example.
    for (QRadioButton *r : {rbWindows, rbCustomDateTime, rbSemicolon, rbCustomSeparator})
        connect(r, &QRadioButton::toggled, this, &TExportToSQLForm::UpdateCurrentState);
    for (QLineEdit *e : {edCustomDateTimeFormat, edSeparator})
        connect(e, &QLineEdit::textChanged, this, &TExportToSQLForm::UpdateCurrentState);

    ObjectDialog::Translate(this);
}

void TExportToSQLForm::Load()
{
    const TInventoryOptions &o = InventoryConfigUnit::Options();
    // Set while the widgets are filled, so each setChecked or setText signal returns early instead
    // of running UpdateCurrentState on half-loaded fields; it runs once at the end.
    loading_ = true;
    edSQLFile->setText(o.SQLFileName);
    (o.DateTimeFormat == 1 ? rbCustomDateTime : rbWindows)->setChecked(true);
    edCustomDateTimeFormat->setText(o.CustomDateTimeFormat);
    (o.CommandsSeparator == 1 ? rbCustomSeparator : rbSemicolon)->setChecked(true);
    edSeparator->setText(o.CustomCommandsSeparator);
    loading_ = false;
    UpdateCurrentState();
}

void TExportToSQLForm::Store() const
{
    TInventoryOptions &o = InventoryConfigUnit::Options();
    o.SQLFileName = edSQLFile->text();
    // Written back as 1 or 0, matching the test Load applies.
    o.DateTimeFormat = rbCustomDateTime->isChecked() ? 1 : 0;
    o.CustomDateTimeFormat = edCustomDateTimeFormat->text();
    o.CommandsSeparator = rbCustomSeparator->isChecked() ? 1 : 0;
    o.CustomCommandsSeparator = edSeparator->text();
}

void TExportToSQLForm::UpdateCurrentState()
{
    if (loading_)
        return;
    edCustomDateTimeFormat->setEnabled(rbCustomDateTime->isChecked());
    edSeparator->setEnabled(rbCustomSeparator->isChecked());
    // The example formats the current time with the chosen setting, so an invalid custom format
    // shows at once.
    lbDateTimeExample->setText(
        FormatDateTimeQuoted(rbCustomDateTime->isChecked(), edCustomDateTimeFormat->text(), Now()));
}

void TExportToSQLForm::btSQLFileClick()
{
    QString name = edSQLFile->text();
    const QFileInfo current(name);
    // The picker starts in the folder of the current name only if that name is absolute and its
    // folder exists; a bare name like out.sql starts in the home folder.
    const QString folder = current.isAbsolute() && current.dir().exists() ? current.absolutePath() : QDir::homePath();
    if (!UiHost().PickSaveFile(windowTitle(), folder, Msg(QStringLiteral("SQLFilter")), name))
        return;
    // The extension is added only when none was given: dump becomes dump.sql, while dump.txt is
    // kept.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".sql");
    edSQLFile->setText(name);
}

namespace ExportToSQLFormUnit {

bool ChangeData(QWidget *parent)
{
    Trace("ETSFU.CDChangeData");
    TExportToSQLForm form(parent);
    form.Load();
    // Applied to the loaded form just before it is shown.
    LockUnit::Process(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Only on OK are the widgets stored and the config saved; cancel leaves the options as they
    // were.
    form.Store();
    InventoryConfigUnit::SaveInventoryConfig();
    return true;
}

void ExportToSQLFile(QWidget *parent)
{
    Trace("ETSFU.ETSFExportToSQLFile");
    // A cancelled dialog means no export.
    if (!ChangeData(parent))
        return;
    QString error;
    // On failure the export fills error, which is then shown.
    if (InventoryExportUnit::ExportToSQLFile(error))
        ShowInfo(Msg(QStringLiteral("ExportSuccessfully")));
    else
        ShowError(error);
}

} // namespace ExportToSQLFormUnit

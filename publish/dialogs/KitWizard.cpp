/*
 * Runs the "Create Setup" wizard. Its form of check boxes is preset from the remembered kit
 * choices, and its Next button picks and checks the kit's file name before closing the form.
 * CreateSetup then copies the boxes and the name back into the configuration, saves it, and hands
 * the same choices to KitBuilder::WriteSetup. The form keeps no state of its own beyond FileName,
 * which is set only by a Next that passes every check.
 */
#include "KitWizard.h"
#include "DebugUnit.h"

#include "Config.h"
#include "FmtUnit.h"
#include "FormTextsUnit.h"
#include "HelpUnit.h"
#include "KitBuilder.h"
#include "LanguageUnit.h"
#include "MapsUnit.h"
#include "QtUiHost.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates a check box owned by parent with the given object name; the caller adds it to a layout.
QCheckBox *Box(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Whether the kit would lie in the program folder or below it.
bool InProgramFolder(const QString &fileName)
{
    // canonicalPath resolves links and yields an empty string for a folder that does not exist. A
    // kit in a missing folder therefore gives just "/", which matches only a program folder that
    // is the root. The trailing slash on both sides keeps a sibling such as /opt/app2 from
    // matching /opt/app.
    const QString folder = QDir(QFileInfo(fileName).absolutePath()).canonicalPath() + QLatin1Char('/');
    const QString program = QDir(ProgramFolder()).canonicalPath() + QLatin1Char('/');
    return folder.startsWith(program);
}

} // namespace

TCreateSetupForm::TCreateSetupForm(QWidget *parent) : QDialog(parent)
{
    Trace("KW.TCSF.FormCreate");
    setObjectName(QStringLiteral("CreateSetupForm"));
    setWindowTitle(QStringLiteral("Create Setup"));

    auto *lbNote = new QLabel(QStringLiteral("The distribution kit holds the program, its help, maps, pictures and "
                                             "plug-ins. Choose what else to put in it."),
                              this);
    lbNote->setObjectName(QStringLiteral("lbNote"));
    lbNote->setWordWrap(true);

    auto *gbSettings = new QGroupBox(QStringLiteral("Settings"), this);
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    cbGeneral = Box(gbSettings, "cbGeneral", QStringLiteral("&General settings and device types"));
    cbToolBar = Box(gbSettings, "cbToolBar", QStringLiteral("&Tool bar"));
    cbNotification = Box(gbSettings, "cbNotification", QStringLiteral("&Notification rules"));
    cbSharewick = Box(gbSettings, "cbSharewick", QStringLiteral("&Share watcher settings"));
    cbPortScan = Box(gbSettings, "cbPortScan", QStringLiteral("&Port scanner settings"));
    cbInventory = Box(gbSettings, "cbInventory", QStringLiteral("&Inventory settings"));
    auto *settings = new QVBoxLayout(gbSettings);
    for (QCheckBox *b : {cbGeneral, cbToolBar, cbNotification, cbSharewick, cbPortScan, cbInventory})
        settings->addWidget(b);
    // Lies outside the Settings group, directly on the form.
    cbInventoryFolder = Box(this, "cbInventoryFolder", QStringLiteral("&Collected inventories (\"Inventory\" folder)"));

    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);
    btNext = new QPushButton(QStringLiteral("&Next >"), this);
    btNext->setObjectName(QStringLiteral("btNext"));
    // Next is the default button, so Enter runs the file checks; Help and Cancel never take Enter.
    btNext->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btHelp);
    buttons->addStretch(1);
    buttons->addWidget(btNext);
    buttons->addSpacing(8);
    buttons->addWidget(btCancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(lbNote);
    all->addWidget(gbSettings);
    all->addWidget(cbInventoryFolder);
    all->addStretch(1);
    all->addLayout(buttons);
    setMinimumWidth(420);

    // The boxes are preset from the remembered choices. Nothing is written back unless CreateSetup
    // sees the form accepted.
    const TConfigValues &config = Config::Values();
    cbGeneral->setChecked(config.SetupGeneral);
    cbToolBar->setChecked(config.SetupToolBar);
    cbNotification->setChecked(config.SetupNotification);
    cbSharewick->setChecked(config.SetupSharewick);
    cbPortScan->setChecked(config.SetupPortScan);
    cbInventory->setChecked(config.SetupInventory);
    cbInventoryFolder->setChecked(config.SetupInventoryFolder);

    connect(btNext, &QPushButton::clicked, this, &TCreateSetupForm::btNextClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this,
            [] { HelpUnit::ShowHelpTopic(QStringLiteral("MenuFile#CreateSetup")); });
    if (Strings)
        ProcessForm(*Strings, this);
}

void TCreateSetupForm::btNextClick()
{
    QString initial = Config::Values().DistribFileName;
    // With no remembered name, the current map's base name is used: a map file Office.map proposes
    // Office.exe. With no map, or a map whose name yields nothing, the proposal is Setup.exe.
    if (initial.isEmpty()) {
        const TMap *map = MapsUnit::CurrentMap();
        const QString base = map ? ExtractNameNoExt(map->FileName) : QString();
        initial = (base.isEmpty() ? QStringLiteral("Setup") : base) + QStringLiteral(".exe");
    }
    initial = ExpandProgramPath(initial);
    QString name = initial;
    // Cancelling the file picker returns with the form still open, so the user can change the
    // choices or pick again.
    if (!UiHost().PickSaveFile(QStringLiteral("Choose distribution kit file name"), initial,
                               QStringLiteral("Applications (*.exe)|*.exe"), name))
        return;
    // Only a name without any suffix gets .exe: kit becomes kit.exe, while kit.zip is kept as
    // typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".exe");
    // A No to either question also leaves the form open. The program-folder question is asked even
    // after the user agreed to overwrite.
    if (QFileInfo::exists(name) && !AskYesNo(Fmt(Msg(QStringLiteral("Rewrite")), DisplayFileName(name))))
        return;
    if (InProgramFolder(name) && !AskYesNo(Msg(QStringLiteral("DistribInApplicationFolder"))))
        return;
    // FileName is set only after every check has passed, so it is meaningful only on an accepted
    // form.
    FileName = name;
    accept();
}

namespace KitWizard {

bool CreateSetup()
{
    TCreateSetupForm form(QtUiHostParent());
    if (form.exec() != QDialog::Accepted)
        return false;
    // The choices are stored and saved before the kit is built, so they are remembered whatever
    // WriteSetup then does.
    TConfigValues &config = Config::Values();
    config.SetupGeneral = form.cbGeneral->isChecked();
    config.SetupToolBar = form.cbToolBar->isChecked();
    config.SetupNotification = form.cbNotification->isChecked();
    config.SetupSharewick = form.cbSharewick->isChecked();
    config.SetupPortScan = form.cbPortScan->isChecked();
    config.SetupInventory = form.cbInventory->isChecked();
    config.SetupInventoryFolder = form.cbInventoryFolder->isChecked();
    config.DistribFileName = form.FileName;
    Config::SaveConfig();
    // The kit gets the values just stored, in a separate choices record passed by address.
    KitBuilder::TKitChoices choices;
    choices.General = config.SetupGeneral;
    choices.ToolBar = config.SetupToolBar;
    choices.Notification = config.SetupNotification;
    choices.Sharewick = config.SetupSharewick;
    choices.PortScan = config.SetupPortScan;
    choices.Inventory = config.SetupInventory;
    choices.InventoryFolder = config.SetupInventoryFolder;
    KitBuilder::WriteSetup(form.FileName, &choices);
    return true;
}

} // namespace KitWizard

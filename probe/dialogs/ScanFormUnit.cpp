#include "ScanFormUnit.h"
#include "DebugUnit.h"

#include "ControlsUnit.h"
#include "DeviceUnit.h"
#include "FmtUnit.h"
#include "FormParts.h"
#include "FormTextsUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "MapsUnit.h"
#include "MinimizeMainUnit.h"
#include "ProbeDialogs.h"
#include "SearchUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QBitmap>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 16;

} // namespace

TScanForm::TScanForm(QWidget *parent) : QDialog(parent)
{
    Trace("SFU.TSF.FormCreate");
    setObjectName(QStringLiteral("ScanForm"));
    // Minimising the scanner minimises the program.
    MinimizeMainUnit::FollowMainWindow(this);
    ports_ = ScanUnit::Ports();

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));

    // Scan page.
    auto *scanPage = new QWidget;
    scanPage->setObjectName(QStringLiteral("tsScan"));
    edList = new QTreeWidget(scanPage);
    edList->setObjectName(QStringLiteral("edList"));
    edList->setRootIsDecorated(false);
    edList->setUniformRowHeights(true);
    edList->setIconSize(QSize(kIconSize, kIconSize));
    edList->setHeaderLabels({Msg(QStringLiteral("Service")), Msg(QStringLiteral("Computer")),
                             Msg(QStringLiteral("CommandForOpen"))});
    edList->header()->resizeSection(0, 130);
    edList->header()->resizeSection(1, 200);
    lbStatus = new QLabel(scanPage);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    ProgressBar = new QProgressBar(scanPage);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setMaximumHeight(14);
    btScan = ProbeDialogs::NamedButton(scanPage, "btScan", "&Scan");
    btStop = ProbeDialogs::NamedButton(scanPage, "btStop", "S&top");
    btStop->hide();
    auto *scanButtons = new QHBoxLayout;
    scanButtons->addWidget(lbStatus, 1);
    scanButtons->addWidget(btScan);
    scanButtons->addWidget(btStop);
    auto *scanLayout = new QVBoxLayout(scanPage);
    scanLayout->addWidget(edList, 1);
    scanLayout->addWidget(ProgressBar);
    scanLayout->addLayout(scanButtons);
    Pages->addTab(scanPage, QStringLiteral("Scan"));

    // Options page.
    auto *optionsPage = new QWidget;
    optionsPage->setObjectName(QStringLiteral("tsOptions"));
    edPortsList = new QListWidget(optionsPage);
    edPortsList->setObjectName(QStringLiteral("edPortsList"));
    SetDataTexts(edPortsList);
    edPortsList->setIconSize(QSize(kIconSize, kIconSize));
    btAdd = ProbeDialogs::NamedButton(optionsPage, "btAdd", "&Add");
    btDelete = ProbeDialogs::NamedButton(optionsPage, "btDelete", "&Delete");
    edName = new QLineEdit(optionsPage);
    edName->setObjectName(QStringLiteral("edName"));
    edPort = new QSpinBox(optionsPage);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setRange(0, 65535);
    edCommand = new QLineEdit(optionsPage);
    edCommand->setObjectName(QStringLiteral("edCommand"));
    cbScan = new QCheckBox(QStringLiteral("Sca&n this port"), optionsPage);
    cbScan->setObjectName(QStringLiteral("cbScan"));
    PortImage = new QToolButton(optionsPage);
    PortImage->setObjectName(QStringLiteral("PortImage"));
    PortImage->setIconSize(QSize(kIconSize, kIconSize));
    PortImage->setFixedSize(28, 28);
    PortImage->setToolTip(QStringLiteral("Picture of the port (16 x 16 pixels)"));

    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(btAdd);
    listButtons->addWidget(btDelete);
    listButtons->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(edPortsList, 1);
    left->addLayout(listButtons);

    auto *portBox = new QGroupBox(QStringLiteral("Port"), optionsPage);
    portBox->setObjectName(QStringLiteral("gbPort"));
    auto *form = new QFormLayout(portBox);
    auto *imageRow = new QHBoxLayout;
    imageRow->addWidget(edName, 1);
    imageRow->addWidget(PortImage);
    auto *nameLabel = new QLabel(QStringLiteral("&Name:"), portBox);
    nameLabel->setObjectName(QStringLiteral("lbName"));
    nameLabel->setBuddy(edName);
    form->addRow(nameLabel, imageRow);
    const auto caption = [portBox](const char *name, const char *text, QWidget *buddy) {
        auto *l = new QLabel(QString::fromLatin1(text), portBox);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        return l;
    };
    form->addRow(caption("lbPort", "&Port:", edPort), edPort);
    form->addRow(caption("lbCommand", "&Command:", edCommand), edCommand);
    form->addRow(QString(), cbScan);
    auto *hint = new QLabel(QStringLiteral("%Address, %IP and %Port are filled in for each computer."), portBox);
    hint->setObjectName(QStringLiteral("lbCommandHint"));
    hint->setWordWrap(true);
    form->addRow(QString(), hint);

    auto *computers = new QGroupBox(QStringLiteral("Computers"), optionsPage);
    computers->setObjectName(QStringLiteral("gbComputers"));
    cbScanAllComputers = new QRadioButton(QStringLiteral("&All computers"), computers);
    cbScanAllComputers->setObjectName(QStringLiteral("cbScanAllComputers"));
    cbScanOnlyActiveComputers = new QRadioButton(QStringLiteral("Only a&ctive computers"), computers);
    cbScanOnlyActiveComputers->setObjectName(QStringLiteral("cbScanOnlyActiveComputers"));
    auto *computersLayout = new QVBoxLayout(computers);
    computersLayout->addWidget(cbScanAllComputers);
    computersLayout->addWidget(cbScanOnlyActiveComputers);
    (ScanUnit::ScanAll() ? cbScanAllComputers : cbScanOnlyActiveComputers)->setChecked(true);

    auto *right = new QVBoxLayout;
    right->addWidget(portBox);
    right->addWidget(computers);
    right->addStretch(1);
    auto *optionsLayout = new QHBoxLayout(optionsPage);
    optionsLayout->addLayout(left, 1);
    optionsLayout->addLayout(right, 1);
    Pages->addTab(optionsPage, QStringLiteral("Options"));

    btHelp = ProbeDialogs::NamedButton(this, "btHelp", "&Help");
    btOK = ProbeDialogs::NamedButton(this, "btOK", "OK");
    btOK->setDefault(true);
    btCancel = ProbeDialogs::NamedButton(this, "btCancel", "Cancel");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btHelp);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(Pages, 1);
    all->addLayout(buttons);
    resize(640, 420);

    setWindowTitle(Msg(QStringLiteral("Scan")));
    if (Strings)
        ProcessForm(*Strings, this);
    // The scan page shows the window's own caption, which a language may give.
    scanCaption_ = windowTitle();
    fillPortsList();

    connect(btScan, &QPushButton::clicked, this, &TScanForm::Scan);
    connect(btStop, &QPushButton::clicked, this, &TScanForm::OnStop);
    connect(btOK, &QPushButton::clicked, this, &TScanForm::accept);
    connect(btCancel, &QPushButton::clicked, this, &TScanForm::reject);
    connect(btHelp, &QPushButton::clicked, this, [this] {
        HelpUnit::ShowHelpTopic(Pages->currentIndex() == 0 ? QStringLiteral("Scan") : QStringLiteral("ScanOptions"));
    });
    connect(Pages, &QTabWidget::currentChanged, this, &TScanForm::updateCaption);
    connect(edList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const int row = edList->indexOfTopLevelItem(item);
        if (row >= 0 && size_t(row) < rows_.size())
            ScanUnit::RunRowCommand(rows_[size_t(row)]);
    });
    connect(edPortsList, &QListWidget::currentRowChanged, this, &TScanForm::showPort);
    connect(edPortsList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const int row = edPortsList->row(item);
        if (loading_ || row < 0 || size_t(row) >= ports_.size())
            return;
        ports_[size_t(row)].Scan = item->checkState() == Qt::Checked;
        if (row == shownPort_) {
            loading_ = true;
            cbScan->setChecked(ports_[size_t(row)].Scan);
            loading_ = false;
        }
    });
    for (QLineEdit *e : {edName, edCommand})
        connect(e, &QLineEdit::textEdited, this, &TScanForm::storePort);
    connect(edPort, &QSpinBox::valueChanged, this, &TScanForm::storePort);
    connect(cbScan, &QCheckBox::toggled, this, &TScanForm::storePort);
    connect(PortImage, &QToolButton::clicked, this, &TScanForm::choosePortImage);
    connect(btAdd, &QPushButton::clicked, this, [this] {
        TPortInfo p;
        p.Name = Msg(QStringLiteral("NewPort"));
        p.Port = kDefaultScanPort;
        p.Scan = true;
        ports_.push_back(p);
        fillPortsList();
        edPortsList->setCurrentRow(int(ports_.size()) - 1);
        edName->setFocus();
    });
    connect(btDelete, &QPushButton::clicked, this, [this] {
        const int row = edPortsList->currentRow();
        if (row < 0 || size_t(row) >= ports_.size())
            return;
        if (!UiHost().AskYesNo(Fmt(Msg(QStringLiteral("DeletePort")), ports_[size_t(row)].Name)))
            return;
        ports_.erase(ports_.begin() + row);
        shownPort_ = -1;
        fillPortsList();
        edPortsList->setCurrentRow(qMin(row, int(ports_.size()) - 1));
    });
    setStatus(QString(), false);
    updateCaption();
}

TScanForm::~TScanForm()
{
    if (scan_)
        scan_->Stop();
}

bool TScanForm::Scanning() const { return scan_ && scan_->Running(); }

void TScanForm::SetSingleAddress(const QString &address) { singleAddress_ = address.trimmed(); }

void TScanForm::ShowScanPage() { Pages->setCurrentIndex(0); }

void TScanForm::ShowOptionsPage() { Pages->setCurrentIndex(1); }

void TScanForm::updateCaption()
{
    setWindowTitle(Pages->currentIndex() == 0 ? scanCaption_ : Msg(QStringLiteral("ScanOptions")));
}

void TScanForm::setStatus(const QString &text, bool bold, bool maroon)
{
    QFont f = lbStatus->font();
    f.setBold(bold);
    lbStatus->setFont(f);
    lbStatus->setStyleSheet(maroon ? QStringLiteral("color: #800000;") : QString());
    lbStatus->setText(text);
}

QIcon TScanForm::portIcon(const QString &image) const
{
    if (image.isEmpty())
        return {};
    const QImage picture(ExpandProgramPath(image));
    if (picture.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(picture);
    // A bitmap has no alpha: its bottom-left pixel gives the colour that
    // stands for transparent.
    if (!picture.hasAlphaChannel())
        pixmap.setMask(pixmap.createMaskFromColor(picture.pixelColor(0, picture.height() - 1), Qt::MaskInColor));
    return QIcon(pixmap);
}

void TScanForm::Scan()
{
    OnStop();
    std::vector<TPortScan::TItem> items;
    if (!singleAddress_.isEmpty()) {
        const TDevice *device = SearchUnit::GetDeviceByAddress(singleAddress_);
        QString caption = device ? device->Caption : singleAddress_;
        caption.remove(QLatin1Char('\r'));
        caption.replace(QLatin1Char('\n'), QStringLiteral("; "));
        items = TPortScan::AddressItems(singleAddress_, caption, ports_);
    } else if (TMap *map = MapsUnit::CurrentMap()) {
        items = TPortScan::BuildItems(map->Devices, ports_, cbScanAllComputers->isChecked());
    }
    if (items.empty()) {
        setStatus(Msg(QStringLiteral("NoScanning")), true, true);
        return;
    }
    edList->clear();
    rows_.clear();
    ProgressBar->setRange(0, int(items.size()));
    ProgressBar->setValue(0);
    setStatus(Msg(QStringLiteral("Scanning")), false);
    btScan->hide();
    btStop->show();
    scan_ = std::make_unique<TPortScan>();
    scan_->OnRows = [this](const std::vector<TScanRow> &rows) { addRows(rows); };
    scan_->OnProgress = [this](qint64 done, qint64) { ProgressBar->setValue(int(done)); };
    scan_->OnFinished = [this] { OnStop(); };
    scan_->Start(std::move(items), options_);
}

void TScanForm::OnStop()
{
    if (!scan_)
        return;
    scan_->Stop();
    // Kept, not deleted: this may run inside the scan's own delivery. The
    // one stopped before cannot be delivering any more.
    stopped_ = std::move(scan_);
    setStatus(Msg(QStringLiteral("ScanninComplete")), true);
    ProgressBar->setValue(0);
    btStop->hide();
    btScan->show();
}

void TScanForm::addRows(const std::vector<TScanRow> &rows)
{
    QList<QTreeWidgetItem *> items;
    for (const TScanRow &r : rows) {
        auto *item = new QTreeWidgetItem({r.Service, r.Computer, r.Command});
        item->setIcon(0, portIcon(r.Image));
        items << item;
        rows_.push_back(r);
    }
    edList->addTopLevelItems(items);
}

void TScanForm::fillPortsList()
{
    loading_ = true;
    edPortsList->clear();
    // Ports without a picture keep their names in line with the others.
    QPixmap blank(kIconSize, kIconSize);
    blank.fill(Qt::transparent);
    for (const TPortInfo &p : ports_) {
        const QIcon icon = portIcon(p.Image);
        auto *item = new QListWidgetItem(icon.isNull() ? QIcon(blank) : icon, p.Name, edPortsList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(p.Scan ? Qt::Checked : Qt::Unchecked);
    }
    loading_ = false;
    if (!ports_.empty() && edPortsList->currentRow() < 0)
        edPortsList->setCurrentRow(0);
    showPort(edPortsList->currentRow());
}

void TScanForm::showPort(int index)
{
    shownPort_ = index >= 0 && size_t(index) < ports_.size() ? index : -1;
    const bool has = shownPort_ >= 0;
    for (QWidget *w : std::initializer_list<QWidget *>{edName, edPort, edCommand, cbScan, PortImage, btDelete})
        w->setEnabled(has);
    loading_ = true;
    const TPortInfo p = has ? ports_[size_t(shownPort_)] : TPortInfo{};
    edName->setText(has ? p.Name : QString());
    edPort->setValue(has ? p.Port : 0);
    edCommand->setText(has ? p.Command : QString());
    cbScan->setChecked(has && p.Scan);
    PortImage->setIcon(portIcon(p.Image));
    loading_ = false;
}

void TScanForm::storePort()
{
    if (loading_ || shownPort_ < 0)
        return;
    TPortInfo &p = ports_[size_t(shownPort_)];
    p.Name = edName->text();
    p.Port = edPort->value();
    p.Command = edCommand->text();
    p.Scan = cbScan->isChecked();
    loading_ = true;
    if (QListWidgetItem *item = edPortsList->item(shownPort_)) {
        item->setText(p.Name);
        item->setCheckState(p.Scan ? Qt::Checked : Qt::Unchecked);
    }
    loading_ = false;
}

void TScanForm::choosePortImage()
{
    if (shownPort_ < 0)
        return;
    QString file;
    if (!UiHost().PickOpenFile(QString(), ExpandProgramDir(QStringLiteral("Images\\Ports")),
                               QStringLiteral("Bitmaps (*.bmp)|*.bmp"), file))
        return;
    const QImage picture(file);
    if (picture.width() != kIconSize || picture.height() != kIconSize) {
        UiHost().ShowError(Msg(QStringLiteral("InvalidImage")));
        return;
    }
    TPortInfo &p = ports_[size_t(shownPort_)];
    p.Image = MakeRelativeToProgramDir(file);
    PortImage->setIcon(portIcon(p.Image));
    if (QListWidgetItem *item = edPortsList->item(shownPort_))
        item->setIcon(portIcon(p.Image));
}

void TScanForm::accept()
{
    Trace("SFU.TSF.btOKClick");
    if (!ProbeDialogs::CanChange())
        return;
    OnStop();
    ScanUnit::Ports() = ports_;
    ScanUnit::ScanAll() = cbScanAllComputers->isChecked();
    ScanUnit::SaveScanConfig();
    QDialog::accept();
}

void TScanForm::reject()
{
    OnStop();
    QDialog::reject();
}

void TScanForm::closeEvent(QCloseEvent *event)
{
    Trace("SFU.TSF.FormClose");
    OnStop();
    QDialog::closeEvent(event);
}

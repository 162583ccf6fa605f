/*
 * Runs a three-page network discovery wizard in a stacked widget. Page one takes and checks an
 * address range. Page two runs a TDiscovery inquiry whose callbacks fill a checkable host list,
 * kept in numeric address order, and drive a progress bar. Page three chooses the device type, the
 * address form, suffix removal and the target map. Next and Back change pages and then call
 * updateButtons, so the title, Back, the Next caption and Next's enabling follow the page. Leaving
 * page two backwards or cancelling bumps DiscoveryUnit::WizardGeneration and stops the inquiry,
 * and finishing turns the checked rows into result_ before the dialog is accepted.
 */
#include "WizardFormUnit.h"
#include "DebugUnit.h"

#include "DNSUnit.h"
#include "FmtUnit.h"
#include "FormParts.h"
#include "FormTextsUnit.h"
#include "GroupUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "MinimizeMainUnit.h"
#include "ResolveUnit.h"
#include "ProbeDialogs.h"
#include "UiHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <arpa/inet.h>

namespace {

// A progress bar counts in int: larger inquiries are shown in this many steps.
constexpr int kScaledSteps = 1 << 30;

// A word-wrapped label for the explanation texts of a page; the text is taken as Latin-1.
QLabel *Caption(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    return l;
}

// The name of a field, its key under its own name.
QLabel *FieldLabel(QWidget *parent, const char *name, const char *text, QWidget *buddy)
{
    // The buddy makes the "&" key of the text move the focus to the field it names.
    auto *l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Builds the pages and the button row, then applies a language's strings, records the Next caption
// and wires the signals. The discovery callbacks are set once here, so every inquiry that Next
// starts reports to addFound, showProgress and inquiryDone. The local address and the default
// range are filled last.
TWizardForm::TWizardForm(QWidget *parent) : QDialog(parent)
{
    Trace("WFU.TWF.FormCreate");
    setObjectName(QStringLiteral("WizardForm"));
    // Minimising the wizard minimises the program.
    MinimizeMainUnit::FollowMainWindow(this);
    setWindowTitle(QStringLiteral("Network discovery"));
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));

    // Page 1: the range.
    auto *first = new QWidget;
    first->setObjectName(QStringLiteral("First"));
    edLocalIPAddress = new QLineEdit(first);
    edLocalIPAddress->setObjectName(QStringLiteral("edLocalIPAddress"));
    edLocalIPAddress->setReadOnly(true);
    edRange = new QLineEdit(first);
    edRange->setObjectName(QStringLiteral("edRange"));
    cbTimeOut = new QCheckBox(QStringLiteral("&Time-out for each address (ms):"), first);
    cbTimeOut->setObjectName(QStringLiteral("cbTimeOut"));
    edTimeOut = new QSpinBox(first);
    edTimeOut->setObjectName(QStringLiteral("edTimeOut"));
    // Time-outs range from 1 to 65535 ms, with 1000 by default; the box stays disabled until
    // cbTimeOut is checked, through the connection made further down.
    edTimeOut->setRange(1, 65535);
    edTimeOut->setValue(1000);
    edTimeOut->setEnabled(false);
    auto *firstForm = new QFormLayout;
    firstForm->addRow(FieldLabel(first, "lbLocalIPAddress", "Local IP address:", edLocalIPAddress), edLocalIPAddress);
    firstForm->addRow(FieldLabel(first, "lbRange", "&Range:", edRange), edRange);
    firstForm->addRow(cbTimeOut, edTimeOut);
    auto *firstLayout = new QVBoxLayout(first);
    firstLayout->addWidget(Caption(first, "lbFirst",
                                   "The wizard asks the DNS for the name of every address of the range, lists "
                                   "the hosts it names, and adds those you choose to a map."));
    firstLayout->addLayout(firstForm);
    firstLayout->addWidget(Caption(first, "lbRangeHelp",
                                   "Give each of the four numbers of the address, or a range of them joined by "
                                   "\"-\". Example: 10.129-135.1-5.1-10"));
    firstLayout->addStretch(1);
    Pages->addWidget(first);

    // Page 2: the inquiry.
    auto *second = new QWidget;
    second->setObjectName(QStringLiteral("Second"));
    edList = new QTreeWidget(second);
    edList->setObjectName(QStringLiteral("edList"));
    edList->setRootIsDecorated(false);
    edList->setUniformRowHeights(true);
    edList->setHeaderLabels({Msg(QStringLiteral("IPAddress")), Msg(QStringLiteral("Name"))});
    edList->header()->resizeSection(0, 150);
    lbStatus = new QLabel(second);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    ProgressBar1 = new QProgressBar(second);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(14);
    auto *secondLayout = new QVBoxLayout(second);
    secondLayout->addWidget(edList, 1);
    secondLayout->addWidget(lbStatus);
    secondLayout->addWidget(ProgressBar1);
    Pages->addWidget(second);

    // Page 3: what becomes of the found hosts.
    auto *third = new QWidget;
    third->setObjectName(QStringLiteral("Third"));
    cbType = new QComboBox(third);
    cbType->setObjectName(QStringLiteral("cbType"));
    SetDataTexts(cbType);
    // Each entry carries the type's ID as its data, which finish reads back as the result's
    // GroupID.
    for (const TGroup *g : GroupUnit::Groups())
        cbType->addItem(g->Name, g->ID);
    // MatchFixedString compares without case. When no such type exists, findText gives -1 and qMax
    // selects the first entry instead.
    const int workstation = cbType->findText(QStringLiteral("WorkStation"), Qt::MatchFixedString);
    cbType->setCurrentIndex(qMax(0, workstation));
    auto *rgAddress = new QGroupBox(QStringLiteral("Address of the devices"), third);
    rgAddress->setObjectName(QStringLiteral("rgAddress"));
    rbUseIP = new QRadioButton(QStringLiteral("Use &IP-address"), rgAddress);
    rbUseIP->setObjectName(QStringLiteral("rbUseIP"));
    rbUseDNSName = new QRadioButton(QStringLiteral("Use &DNS-name"), rgAddress);
    rbUseDNSName->setObjectName(QStringLiteral("rbUseDNSName"));
    rbUseDNSName->setChecked(true);
    auto *addressLayout = new QVBoxLayout(rgAddress);
    addressLayout->addWidget(rbUseIP);
    addressLayout->addWidget(rbUseDNSName);
    cbRemoveDNSSuffix = new QCheckBox(QStringLiteral("&Remove the DNS suffix from names:"), third);
    cbRemoveDNSSuffix->setObjectName(QStringLiteral("cbRemoveDNSSuffix"));
    edDNSSuffix = new QLineEdit(third);
    edDNSSuffix->setObjectName(QStringLiteral("edDNSSuffix"));
    edDNSSuffix->setEnabled(false);
    auto *suffixRow = new QHBoxLayout;
    suffixRow->addWidget(cbRemoveDNSSuffix);
    suffixRow->addWidget(edDNSSuffix, 1);
    auto *rgAddition = new QGroupBox(QStringLiteral("Where to add"), third);
    rgAddition->setObjectName(QStringLiteral("rgAddition"));
    rbNewMap = new QRadioButton(QStringLiteral("Add devices to the &new map"), rgAddition);
    rbNewMap->setObjectName(QStringLiteral("rbNewMap"));
    rbCurrentMap = new QRadioButton(QStringLiteral("Add devices to the &current map"), rgAddition);
    rbCurrentMap->setObjectName(QStringLiteral("rbCurrentMap"));
    rbCurrentMap->setChecked(true);
    auto *additionLayout = new QVBoxLayout(rgAddition);
    additionLayout->addWidget(rbNewMap);
    additionLayout->addWidget(rbCurrentMap);
    auto *typeRow = new QFormLayout;
    typeRow->addRow(FieldLabel(third, "lbType", "Device &type:", cbType), cbType);
    auto *thirdLayout = new QVBoxLayout(third);
    thirdLayout->addLayout(typeRow);
    thirdLayout->addWidget(rgAddress);
    thirdLayout->addLayout(suffixRow);
    thirdLayout->addWidget(rgAddition);
    thirdLayout->addStretch(1);
    Pages->addWidget(third);

    btHelp = ProbeDialogs::NamedButton(this, "btHelp", "&Help");
    btBack = ProbeDialogs::NamedButton(this, "btBack", "< &Back");
    btNext = ProbeDialogs::NamedButton(this, "btNext", "&Next >");
    btNext->setDefault(true);
    btCancel = ProbeDialogs::NamedButton(this, "btCancel", "Cancel");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btHelp);
    buttons->addStretch(1);
    buttons->addWidget(btBack);
    buttons->addWidget(btNext);
    buttons->addSpacing(8);
    buttons->addWidget(btCancel);
    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont titleFont = lbTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    lbTitle->setFont(titleFont);
    auto *all = new QVBoxLayout(this);
    all->addWidget(lbTitle);
    all->addWidget(Pages, 1);
    all->addLayout(buttons);
    resize(520, 400);

    // Without a loaded language the built-in English texts stay.
    if (Strings)
        ProcessForm(*Strings, this);
    // The last step's button reads "Finish"; the others keep the caption a
    // language gives.
    nextCaption_ = btNext->text();

    connect(cbTimeOut, &QCheckBox::toggled, edTimeOut, &QWidget::setEnabled);
    connect(cbRemoveDNSSuffix, &QCheckBox::toggled, edDNSSuffix, &QWidget::setEnabled);
    connect(btNext, &QPushButton::clicked, this, &TWizardForm::Next);
    connect(btBack, &QPushButton::clicked, this, &TWizardForm::Back);
    connect(btCancel, &QPushButton::clicked, this, &TWizardForm::reject);
    connect(btHelp, &QPushButton::clicked, this, [] { HelpUnit::ShowHelpTopic(QStringLiteral("Wizard")); });

    discovery_.OnFound = [this](const std::vector<TFoundHost> &hosts) { addFound(hosts); };
    discovery_.OnProgress = [this](qint64 done, qint64 total, const QString &current) {
        showProgress(done, total, current);
    };
    discovery_.OnFinished = [this] { inquiryDone(); };

    // An uninitialised DNS unit leaves the local address empty. The textChanged connection refills
    // the range later, but fillDefaultRange only writes into an empty range, so a range the user
    // typed is kept.
    edLocalIPAddress->setText(DNSUnit::Initialised() ? DNSUnit::LocalIP() : QString());
    connect(edLocalIPAddress, &QLineEdit::textChanged, this, &TWizardForm::fillDefaultRange);
    fillDefaultRange();
    updateButtons();
}

// Stops the inquiry, whose callbacks capture this form.
TWizardForm::~TWizardForm() { discovery_.Stop(); }

void TWizardForm::SetSettings(const TWizardSettings &settings)
{
    cbTimeOut->setChecked(settings.UseTimeOut);
    edTimeOut->setValue(settings.TimeOut);
    edRange->setText(settings.Range);
    // Called after the stored range is set, so an empty stored range still receives the default
    // derived from the local address.
    fillDefaultRange();
}

TWizardSettings TWizardForm::Settings() const
{
    TWizardSettings s;
    s.UseTimeOut = cbTimeOut->isChecked();
    s.TimeOut = edTimeOut->value();
    s.Range = edRange->text();
    return s;
}

void TWizardForm::fillDefaultRange()
{
    if (edRange->text().isEmpty())
        edRange->setText(DiscoveryUnit::DefaultRange(edLocalIPAddress->text()));
}

// The stack index (0..2) as a page number (1..3).
int TWizardForm::Page() const { return Pages->currentIndex() + 1; }

// One row per list item: the address column, the name column and whether its check is set.
std::vector<TWizardRow> TWizardForm::Rows() const
{
    std::vector<TWizardRow> rows;
    for (int i = 0; i < edList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = edList->topLevelItem(i);
        rows.push_back({item->text(0), item->text(1), item->checkState(0) == Qt::Checked});
    }
    return rows;
}

// Nothing happens unless ProbeDialogs::CanChange allows it. Page one either stays (a bad range
// gives an error and focuses the field) or starts the inquiry and shows page two. Page two simply
// moves on, which updateButtons only allows once the inquiry has ended with hosts. Page three
// finishes.
void TWizardForm::Next()
{
    if (!ProbeDialogs::CanChange())
        return;
    switch (Page()) {
    case 1: {
        TAddressRange range;
        if (!DiscoveryUnit::ParseRange(edRange->text(), range)) {
            UiHost().ShowError(Msg(QStringLiteral("IncorrectRange")));
            edRange->setFocus();
            return;
        }
        Pages->setCurrentIndex(1);
        // listed_ is cleared with the list, so hosts of an earlier run are not skipped as
        // duplicates.
        edList->clear();
        listed_.clear();
        TDiscovery::TOptions options = options_;
        // Without the user's time-out each lookup waits as long as the
        // system resolver does (its own time-out and attempts).
        options.LookupTimeOutMs = cbTimeOut->isChecked() ? edTimeOut->value() : Resolve::InfiniteTimeout;
        // Example: 10.129-135.1-5.1-10 holds 7 × 5 × 10 = 70 addresses, so the bar counts to 70.
        // Only ranges beyond 2^30 addresses are capped and then scaled by showProgress.
        ProgressBar1->setRange(0, int(qMin<qint64>(range.Count(), kScaledSteps)));
        ProgressBar1->setValue(0);
        QString why;
        // On a failed start the reason is shown on page two. With an empty list, updateButtons
        // keeps Next disabled there.
        if (!discovery_.Start(range, options, &why)) {
            lbStatus->setText(why);
            break;
        }
        // range.At gives the address in host order; htonl turns it around before DottedText
        // formats it.
        showProgress(0, range.Count(), DottedText(htonl(range.At(0))));
        break;
    }
    case 2:
        Pages->setCurrentIndex(2);
        break;
    case 3:
        // finish accepts the dialog, so there is no button update afterwards.
        finish();
        return;
    }
    updateButtons();
}

void TWizardForm::Back()
{
    // Only leaving page two stops the inquiry; the hosts found so far stay listed.
    if (Page() == 2) {
        ++DiscoveryUnit::WizardGeneration;
        discovery_.Stop();
    }
    // qMax keeps the index from going below the first page.
    Pages->setCurrentIndex(qMax(0, Pages->currentIndex() - 1));
    updateButtons();
}

// Cancelling stops any inquiry on every page, just as Back does on page two, before the dialog
// closes.
void TWizardForm::reject()
{
    ++DiscoveryUnit::WizardGeneration;
    discovery_.Stop();
    QDialog::reject();
}

void TWizardForm::updateButtons()
{
    // The title comes from the message WizardStep1 to WizardStep3.
    lbTitle->setText(Msg(QStringLiteral("WizardStep%1").arg(Pages->currentIndex() + 1)));
    btBack->setEnabled(Page() > 1);
    btNext->setText(Page() == 3 ? Msg(QStringLiteral("Finish")) : nextCaption_);
    // On page two, Next waits until the inquiry has ended and at least one host was found.
    btNext->setEnabled(Page() != 2 || (!discovery_.Running() && edList->topLevelItemCount() > 0));
}

void TWizardForm::addFound(const std::vector<TFoundHost> &hosts)
{
    // Replies come back in any order; the list keeps address order. They
    // mostly come in the order sent, so a batch is usually appended.
    std::vector<std::pair<uint32_t, const TFoundHost *>> batch;
    for (const TFoundHost &h : hosts) {
        in_addr a{};
        // A host is dropped when its address is listed already or is not a dotted IPv4 address. It
        // is inserted into listed_ at once, so a repeat within the same batch is dropped as well
        // and every key in the batch is unique.
        if (listed_.contains(h.Address) || inet_pton(AF_INET, h.Address.toLatin1().constData(), &a) != 1)
            continue;
        listed_.insert(h.Address);
        batch.emplace_back(ntohl(a.s_addr), &h);
    }
    std::sort(batch.begin(), batch.end());
    const auto keyOf = [this](int row) { return edList->topLevelItem(row)->data(0, Qt::UserRole).toUInt(); };
    for (const auto &[key, h] : batch) {
        auto *item = new QTreeWidgetItem({h->Address, h->Name});
        item->setData(0, Qt::UserRole, key);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Hosts already known on the current map start unchecked; all others start checked.
        item->setCheckState(0, DiscoveryUnit::KnownOnCurrentMap(h->Address, h->Name) ? Qt::Unchecked : Qt::Checked);
        int low = 0, high = edList->topLevelItemCount();
        // When the key lies beyond the last row, the search is skipped and the item is appended.
        if (high > 0 && keyOf(high - 1) < key)
            low = high;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (keyOf(mid) < key)
                low = mid + 1;
            else
                high = mid;
        }
        edList->insertTopLevelItem(low, item);
    }
}

void TWizardForm::showProgress(qint64 done, qint64 total, const QString &current)
{
    lbStatus->setText(Fmt(Msg(QStringLiteral("GettingHostByAddress")), current));
    // Up to kScaledSteps the count is shown as it is. Beyond that it is scaled: with a total of
    // 2^31 and 2^30 done, the bar is at 2^29, which is half of its maximum.
    ProgressBar1->setValue(total <= kScaledSteps ? int(done) : int(done * kScaledSteps / total));
}

void TWizardForm::inquiryDone()
{
    // The final status shows the number of hosts listed. A DNS suffix derived from the rows is
    // offered for removal on page three.
    lbStatus->setText(Fmt(Msg(QStringLiteral("InquiryCompleted")), edList->topLevelItemCount()));
    edDNSSuffix->setText(DiscoveryUnit::DnsSuffix(Rows()));
    ProgressBar1->setValue(ProgressBar1->maximum());
    // With the inquiry over, this enables Next if hosts were found.
    updateButtons();
}

void TWizardForm::finish()
{
    // The rows, with their checks, become the result according to the suffix and address choices.
    // The type and the target map are added before the dialog is accepted.
    DiscoveryUnit::MakeResult(Rows(), cbRemoveDNSSuffix->isChecked(), edDNSSuffix->text(), rbUseDNSName->isChecked(),
                              result_);
    result_.GroupID = cbType->currentData().toInt();
    result_.NewMap = rbNewMap->isChecked();
    accept();
}

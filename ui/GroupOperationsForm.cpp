/*
 * Builds a four-page wizard in code and turns its checked controls into a group operation applied
 * to the current map. The pages of the stacked widget are, in order, the operation, arrange
 * details, new type and scope. Next and Back skip the pages the chosen operation does not use, and
 * Finish on the last page accepts the dialog. Operation reads every control at once, so values on
 * skipped pages still go into the result. Process runs the dialog modally and applies its result,
 * while ArrangeDevices applies an arrange without the dialog; both then refresh the main window.
 */
#include "GroupOperationsForm.h"
#include "DebugUnit.h"

#include "FormTextsUnit.h"
#include "GroupUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "LockFormUnit.h"
#include "LockUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"
#include "ObjectDialogUnit.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

using namespace GroupOperationsUnit;

namespace {

// Creates the button as a child of parent, names it and adds it to the layout, returning it so the
// constructor can keep it in a field.
QRadioButton *radio(QWidget *parent, QBoxLayout *layout, const char *name, const char *text)
{
    auto *b = new QRadioButton(QString::fromLatin1(text), parent);
    b->setObjectName(QLatin1String(name));
    layout->addWidget(b);
    return b;
}

// Hands the new page's layout back through the reference; pages get indices 0 to 3 in the order of
// these calls, which showPage, Next and Back rely on.
QWidget *page(QStackedWidget *book, const char *name, QVBoxLayout *&layout)
{
    auto *p = new QWidget(book);
    p->setObjectName(QLatin1String(name));
    layout = new QVBoxLayout(p);
    book->addWidget(p);
    return p;
}

// Selects the item whose data is id, else the first item, else nothing (-1) in an empty box; for
// example, id 7 missing from a three-item box selects index 0.
void selectType(QComboBox *box, int id)
{
    const int at = box->findData(id);
    box->setCurrentIndex(at >= 0 ? at : (box->count() > 0 ? 0 : -1));
}

// Header captions indexed by page, so their order must match the order the constructor builds the
// pages in.
const char *const kCaptions[] = {"ChooseOperation", "ArrangeDevices", "ChangeTypeOfDevices", "Apply"};

// Redraws the map and refreshes action states after a change; does nothing without a main window.
void refreshMainWindow()
{
    if (IMainWindow *w = MapHooks::MainWindow()) {
        w->DrawOnBitmap();
        w->UpdateActionsState();
    }
}

} // namespace

TGroupOperationsForm::TGroupOperationsForm(const TMap &map, QWidget *parent) : QDialog(parent)
{
    Trace("GOF.TGOF.FormCreate");
    setObjectName(QStringLiteral("GroupOperationsForm"));
    setWindowTitle(QStringLiteral("Group Operations"));
    auto *top = new QVBoxLayout(this);
    lbHeader = new QLabel(this);
    lbHeader->setObjectName(QStringLiteral("lbHeader"));
    QFont bold = lbHeader->font();
    bold.setBold(true);
    lbHeader->setFont(bold);
    top->addWidget(lbHeader);
    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    top->addWidget(Notebook, 1);

    QVBoxLayout *l = nullptr;
    QWidget *p = page(Notebook, "ChooseOperation", l);
    cbArrange = radio(p, l, "cbArrange", "&Arrange devices");
    cbChangeType = radio(p, l, "cbChangeType", "Change &type of devices");
    cbNames = radio(p, l, "cbNames", "Replace &names of devices by values of their addresses");
    cbAddresses = radio(p, l, "cbAddresses", "&Replace addresses by IP addresses");
    l->addStretch(1);

    p = page(Notebook, "ArrangeDevices", l);
    cbFromLeft = radio(p, l, "cbFromLeft", "From left to right, top-down");
    cbTopDown = radio(p, l, "cbTopDown", "Top-down, from left to right");
    cbRight = new QCheckBox(QStringLiteral("&Show names on to the right"), p);
    cbRight->setObjectName(QStringLiteral("cbRight"));
    l->addWidget(cbRight);
    l->addStretch(1);

    p = page(Notebook, "ChangeType", l);
    edGroups = new QComboBox(p);
    edGroups->setObjectName(QStringLiteral("edGroups"));
    SetDataTexts(edGroups);
    l->addWidget(ObjectDialog::Label(p, "lbGroups", "&New type", edGroups));
    l->addWidget(edGroups);
    l->addStretch(1);

    p = page(Notebook, "Apply", l);
    cbAll = radio(p, l, "cbAll", "For &all devices on the map");
    cbSelected = radio(p, l, "cbSelected", "Only for &selected devices");
    cbType = radio(p, l, "cbType", "Only for devices of &type");
    edFinalGroups = new QComboBox(p);
    edFinalGroups->setObjectName(QStringLiteral("edFinalGroups"));
    SetDataTexts(edFinalGroups);
    l->addWidget(edFinalGroups);
    cbUnknown = radio(p, l, "cbUnknown", "&Only for devices with unknown type");
    l->addStretch(1);

    auto *row = new QHBoxLayout;
    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btBack = new QPushButton(QStringLiteral("< &Back"), this);
    btBack->setObjectName(QStringLiteral("btBack"));
    btNext = new QPushButton(this);
    btNext->setObjectName(QStringLiteral("btNext"));
    btNext->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    row->addWidget(btHelp);
    row->addStretch(1);
    row->addWidget(btBack);
    row->addWidget(btNext);
    row->addWidget(btCancel);
    top->addLayout(row);

    // Each page's choices are exclusive among themselves only.
    for (const auto &set : {QList<QAbstractButton *>{cbArrange, cbChangeType, cbNames, cbAddresses},
                            QList<QAbstractButton *>{cbFromLeft, cbTopDown},
                            QList<QAbstractButton *>{cbAll, cbSelected, cbType, cbUnknown}}) {
        auto *g = new QButtonGroup(this);
        for (QAbstractButton *b : set)
            g->addButton(b);
    }

    // edGroups lists every known type, while edFinalGroups lists only the map's type IDs that
    // still have a group; IDs with no group are skipped.
    const TGroups &groups = GroupUnit::Groups();
    for (const TGroup *g : groups)
        edGroups->addItem(g->Name, g->ID);
    for (int id : TypesOnMap(map))
        if (const TGroup *g = groups.Find(id))
            edFinalGroups->addItem(g->Name, id);
    // Both boxes start on the same preselected type, or on their first item when it is missing.
    const int preselected = PreselectedTypeID(map);
    selectType(edGroups, preselected);
    selectType(edFinalGroups, preselected);

    cbArrange->setChecked(true);
    // A choice is enabled only when the map has something it could act on: a type to change to,
    // selected devices, a type to filter by, or untyped devices.
    cbChangeType->setEnabled(groups.Count() > 0);
    cbFromLeft->setChecked(true);
    cbAll->setChecked(true);
    cbSelected->setEnabled(AnySelectedDevice(map));
    cbType->setEnabled(edFinalGroups->count() > 0);
    cbUnknown->setEnabled(AnyDeviceWithoutType(map));

    // Only cbType's toggle matters, since it alone enables edFinalGroups; it fires both when
    // checked and when another scope is picked.
    connect(cbType, &QRadioButton::toggled, this, [this] { updateControls(); });
    connect(btNext, &QPushButton::clicked, this, &TGroupOperationsForm::Next);
    connect(btBack, &QPushButton::clicked, this, &TGroupOperationsForm::Back);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this, [] { HelpUnit::ShowHelpTopic(QStringLiteral("GroupOperations")); });
    // Page 0 sets the header, the Back state and the Next text before the translation pass.
    showPage(0);
    ObjectDialog::Translate(this);
}

int TGroupOperationsForm::Page() const
{
    return Notebook->currentIndex();
}

// index must lie in 0..3, as kCaptions has four entries.
void TGroupOperationsForm::showPage(int index)
{
    Notebook->setCurrentIndex(index);
    lbHeader->setText(Msg(QLatin1String(kCaptions[index])));
    updateControls();
}

void TGroupOperationsForm::updateControls()
{
    const int index = Page();
    btBack->setEnabled(index != 0);
    // Page 3 is the last, so there Next reads Finish.
    btNext->setText(Msg(index == 3 ? QStringLiteral("Finish") : QStringLiteral("Next")));
    edFinalGroups->setEnabled(cbType->isChecked());
}

void TGroupOperationsForm::Next()
{
    switch (Page()) {
    // Arrange goes to its details (1), Change type to the type page (2), and Names and Addresses,
    // which have no details, straight to the scope page (3).
    case 0: showPage(cbArrange->isChecked() ? 1 : cbChangeType->isChecked() ? 2 : 3); break;
    case 1:
    case 2: showPage(3); break;
    default:
        // The dialog is accepted only when CheckCanClose allows it; otherwise it stays on the
        // scope page.
        if (LockUnit::CheckCanClose())
            accept();
        break;
    }
}

void TGroupOperationsForm::Back()
{
    switch (Page()) {
    case 1:
    case 2: showPage(0); break;
    // Mirrors Next: back to the detail page the operation used, or to page 0 for Names and
    // Addresses.
    case 3: showPage(cbArrange->isChecked() ? 1 : cbChangeType->isChecked() ? 2 : 0); break;
    default: break;
    }
}

TGroupOperation TGroupOperationsForm::Operation() const
{
    TGroupOperation op;
    op.Operation = cbArrange->isChecked()      ? TOperation::Arrange
                   : cbChangeType->isChecked() ? TOperation::ChangeType
                   : cbNames->isChecked()      ? TOperation::Names
                                               : TOperation::Addresses;
    op.Scope = cbSelected->isChecked() ? TScope::Selected
               : cbType->isChecked()   ? TScope::OfType
               : cbUnknown->isChecked() ? TScope::Unknown
                                        : TScope::All;
    // -1 when the box has no current item, for example an empty edFinalGroups.
    op.ScopeTypeID = edFinalGroups->currentData().isValid() ? edFinalGroups->currentData().toInt() : -1;
    op.NewTypeID = edGroups->currentData().isValid() ? edGroups->currentData().toInt() : -1;
    op.TopDown = cbTopDown->isChecked();
    op.Right = cbRight->isChecked();
    return op;
}

namespace GroupOperationsForm {

// Returns false with no current map or on Cancel; the form lives on the stack and is gone on
// return.
bool Process(QSize client, QWidget *parent)
{
    Trace("GOF.PProcess");
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return false;
    TGroupOperationsForm form(*map, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    Apply(*map, form.Operation(), client);
    refreshMainWindow();
    return true;
}

void ArrangeDevices(bool topDown, bool right, QSize client)
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    TGroupOperation op;
    // Only scope and layout are set; the operation field keeps TGroupOperation's default, and
    // Selected is used whenever any device is selected.
    op.Scope = AnySelectedDevice(*map) ? TScope::Selected : TScope::All;
    op.TopDown = topDown;
    op.Right = right;
    Apply(*map, op, client);
    refreshMainWindow();
}

} // namespace GroupOperationsForm

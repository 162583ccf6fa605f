/*
 * The Find dialog: the text to find, two match options, an origin given as a pair of radio
 * buttons, and six "find by" checks. The table g_checks pairs each check box member with the
 * option that keeps it, so Load and Store walk the same list and cannot drift apart. The origin is
 * kept as the single flag FromCursor. Process loads the settings, runs the dialog modally and, on
 * OK, stores and saves them.
 */
#include "InventoryFindDialog.h"
#include "DebugUnit.h"

#include "InventoryConfigUnit.h"
#include "LockFormUnit.h"
#include "ObjectDialogUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Creates a widget of type T with its text, names it and adds it to the layout; T needs a (text,
// parent) constructor.
template <class T>
T *named(QWidget *parent, QLayout *layout, const char *name, const char *text)
{
    auto *w = new T(QLatin1String(text), parent);
    w->setObjectName(QLatin1String(name));
    layout->addWidget(w);
    return w;
}

// Each search option and the member that keeps it.
struct TCheck {
    // Pointers to members let one static table serve any form instance and any options object.
    QCheckBox *TInventoryFindForm::*Box;
    bool TInventoryOptions::*Flag;
};
// Member pointers are compile-time constants, so the table can be constexpr.
constexpr TCheck g_checks[] = {
    {&TInventoryFindForm::cbCaseSensitive, &TInventoryOptions::CaseSensitive},
    {&TInventoryFindForm::cbWholeWordsOnly, &TInventoryOptions::WholeWordsOnly},
    {&TInventoryFindForm::cbByHostName, &TInventoryOptions::ByHostName},
    {&TInventoryFindForm::cbByUserName, &TInventoryOptions::ByUserName},
    {&TInventoryFindForm::cbByIPAddress, &TInventoryOptions::ByIPAddress},
    {&TInventoryFindForm::cbByMACAddress, &TInventoryOptions::ByMACAddress},
    {&TInventoryFindForm::cbByHardwareName, &TInventoryOptions::ByHardwareName},
    {&TInventoryFindForm::cbBySoftwareName, &TInventoryOptions::BySoftwareName},
};

} // namespace

TInventoryFindForm::TInventoryFindForm(QWidget *parent) : QDialog(parent)
{
    Trace("IFD.TIFF.FormCreate");
    setObjectName(QStringLiteral("InventoryFindForm"));
    setWindowTitle(QStringLiteral("Find"));
    auto *all = new QVBoxLayout(this);
    edTextToFind = new QLineEdit(this);
    edTextToFind->setObjectName(QStringLiteral("edTextToFind"));
    all->addWidget(ObjectDialog::Label(this, "lbTextToFind", "&Text to find", edTextToFind));
    all->addWidget(edTextToFind);

    auto *row = new QHBoxLayout;
    auto *options = new QGroupBox(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("gbOptions"));
    auto *ol = new QVBoxLayout(options);
    cbCaseSensitive = named<QCheckBox>(options, ol, "cbCaseSensitive", "&Case sensitive");
    cbWholeWordsOnly = named<QCheckBox>(options, ol, "cbWholeWordsOnly", "&Whole words only");
    row->addWidget(options);
    auto *origin = new QGroupBox(QStringLiteral("Origin"), this);
    origin->setObjectName(QStringLiteral("gbOrigin"));
    auto *rl = new QVBoxLayout(origin);
    cbFromCursor = named<QRadioButton>(origin, rl, "cbFromCursor", "&From cursor");
    cbEntireScope = named<QRadioButton>(origin, rl, "cbEntireScope", "&Entire scope");
    row->addWidget(origin);
    all->addLayout(row);

    auto *by = new QGroupBox(QStringLiteral("Find by"), this);
    by->setObjectName(QStringLiteral("gbFindBy"));
    auto *grid = new QGridLayout(by);
    // Each entry points at the member to fill, so the loop below sets the named fields.
    struct {
        QCheckBox **box;
        const char *name;
        const char *text;
    } const fields[] = {
        {&cbByHostName, "cbByHostName", "&Host name"},       {&cbByUserName, "cbByUserName", "&User name"},
        {&cbByIPAddress, "cbByIPAddress", "&IP address"},    {&cbByMACAddress, "cbByMACAddress", "&MAC address"},
        {&cbByHardwareName, "cbByHardwareName", "H&ardware name"}, {&cbBySoftwareName, "cbBySoftwareName", "&Software name"},
    };
    // Two columns: entry i goes to row i/2 and column i%2, so entries 0 and 1 share row 0 and
    // entry 5 ends at row 2, column 1.
    int i = 0;
    for (const auto &f : fields) {
        *f.box = new QCheckBox(QLatin1String(f.text), by);
        (*f.box)->setObjectName(QLatin1String(f.name));
        grid->addWidget(*f.box, i / 2, i % 2);
        ++i;
    }
    all->addWidget(by);
    all->addStretch(1);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("InventorySearch"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    ObjectDialog::Translate(this);
}

void TInventoryFindForm::Load(const TInventoryOptions &o)
{
    edTextToFind->setText(o.TextToFind);
    for (const TCheck &c : g_checks)
        (this->*c.Box)->setChecked(o.*c.Flag);
    cbFromCursor->setChecked(o.FromCursor);
    // Both radios are set, so exactly one of them is checked whatever the stored value.
    cbEntireScope->setChecked(!o.FromCursor);
}

void TInventoryFindForm::Store(TInventoryOptions &o) const
{
    o.TextToFind = edTextToFind->text();
    for (const TCheck &c : g_checks)
        o.*c.Flag = (this->*c.Box)->isChecked();
    // Only FromCursor is kept; Entire scope is its opposite and is not stored on its own.
    o.FromCursor = cbFromCursor->isChecked();
}

namespace InventoryFindDialog {

bool Process(QWidget *parent)
{
    Trace("IFD.PProcess");
    TInventoryFindForm form(parent);
    TInventoryOptions &o = InventoryConfigUnit::Options();
    form.Load(o);
    LockUnit::Process(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Nothing is written or saved on Cancel.
    form.Store(o);
    InventoryConfigUnit::SaveInventoryConfig();
    return true;
}

} // namespace InventoryFindDialog

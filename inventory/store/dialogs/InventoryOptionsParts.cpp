/*
 * Builds the list-with-buttons panels shared by the options dialog and its field and journal
 * editors, and wires those panels to a group of field definitions. listPanel makes the widgets.
 * updatePanel enables the buttons from the current row, and fillGroup redraws the captions and
 * picks a row. wireFields connects Add, Edit, Delete, Up and Down so that each click first asks
 * group() for the group, changes it, and then refills the list with a selection kept in range.
 */
#include "InventoryOptionsParts.h"

#include "LanguageUnit.h"
#include "UiHost.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace InventoryOptionsParts {

QPushButton *button(QWidget *parent, const char *name, const char *text)
{
    // The button belongs to parent; callers look it up and translate it by the object name set
    // next.
    auto *b = new QPushButton(QLatin1String(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// A list with a column of buttons at its right; only the buttons named are
// made ("Add", "Delete", "Edit", "Up", "Down", "Clear").
TListButtons listPanel(QWidget *parent, QBoxLayout *layout, const char *name,
                       std::initializer_list<const char *> buttons)
{
    TListButtons p;
    auto *row = new QHBoxLayout;
    p.List = new QListWidget(parent);
    p.List->setObjectName(QLatin1String(name));
    row->addWidget(p.List, 1);
    auto *col = new QVBoxLayout;
    for (const char *b : buttons) {
        const QString id = QLatin1String(b);
        // The object name is the list's name, "_bt" and the button word. For example, list
        // "edFields" with "Add" gives "edFields_btAdd". The caption is the word with an ampersand
        // in front, so its first letter becomes the button's accelerator.
        QPushButton *pb = button(parent, (QByteArray(name) + "_bt" + b).constData(), "");
        pb->setText(QLatin1Char('&') + id);
        // A word outside the six known ones still gets a button in the column, but no field of the
        // panel holds it.
        if (id == QLatin1String("Add"))
            p.btAdd = pb;
        else if (id == QLatin1String("Delete"))
            p.btDelete = pb;
        else if (id == QLatin1String("Edit"))
            p.btEdit = pb;
        else if (id == QLatin1String("Up"))
            p.btUp = pb;
        else if (id == QLatin1String("Down"))
            p.btDown = pb;
        else if (id == QLatin1String("Clear"))
            p.btClear = pb;
        col->addWidget(pb);
    }
    col->addStretch(1);
    row->addLayout(col);
    // Stretch factor 1 lets the panel take the spare height of the page it is placed on.
    layout->addLayout(row, 1);
    return p;
}

// Enables the buttons as the selection allows.
void updatePanel(const TListButtons &p)
{
    const int row = p.List->currentRow();
    const int count = p.List->count();
    // With no selection currentRow is -1, so every button that needs a row goes off.
    const bool selected = row >= 0 && row < count;
    // Buttons that were not named to listPanel are null and are passed over.
    for (QPushButton *b : {p.btDelete, p.btEdit})
        if (b)
            b->setEnabled(selected);
    // Up is off on the first row and Down on the last. For example, with 3 rows and row 2
    // selected, Up is on and Down is off.
    if (p.btUp)
        p.btUp->setEnabled(selected && row > 0);
    if (p.btDown)
        p.btDown->setEnabled(selected && row < count - 1);
    if (p.btClear)
        p.btClear->setEnabled(count > 0);
}

void fillGroup(QListWidget *list, const TICPEditors &group, int select)
{
    list->clear();
    for (const TICPEditor *e : group)
        new QListWidgetItem(e->Caption, list);
    // The row is clamped into range. With 3 rows, select 5 gives row 2 and -1 gives row 0. An
    // empty group leaves no row selected.
    if (list->count() > 0)
        list->setCurrentRow(std::clamp(select, 0, list->count() - 1));
}

// Add, Delete, Edit, Up and Down of a list of fields, on the group that
// group() gives at the time of the click.
void wireFields(QWidget *owner, const TListButtons &p, std::function<TICPEditors *()> group)
{
    QListWidget *list = p.List;
    // The lambda copies the panel, so it holds its own copy of the widget pointers.
    const auto refresh = [p] { updatePanel(p); };
    QObject::connect(list, &QListWidget::currentRowChanged, owner, refresh);
    QObject::connect(p.btAdd, &QPushButton::clicked, owner, [owner, list, group, refresh] {
        // The new field joins the group only when its dialog returns OK; otherwise the unique_ptr
        // frees it here.
        auto editor = std::make_unique<TICPEditor>();
        if (!InventoryOptionsDialog::ConfigureEditor(*editor, owner))
            return;
        // group() is called only after the dialog closes, so the field goes to whatever group is
        // current at that moment.
        TICPEditors *g = group();
        g->Add(std::move(editor));
        fillGroup(list, *g, g->Count() - 1);
        refresh();
    });
    QObject::connect(p.btEdit, &QPushButton::clicked, owner, [owner, list, group] {
        TICPEditors *g = group();
        const int row = list->currentRow();
        // This guards both no selection and a list that is out of step with the group.
        if (row < 0 || row >= g->Count())
            return;
        if (InventoryOptionsDialog::ConfigureEditor(*g->Get(row), owner))
            fillGroup(list, *g, row);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, owner, [p] { p.btEdit->click(); });
    QObject::connect(p.btDelete, &QPushButton::clicked, owner, [list, group, refresh] {
        TICPEditors *g = group();
        const int row = list->currentRow();
        // Confirmation is asked only when there is a valid row to delete.
        if (row < 0 || row >= g->Count() || !AskYesNo(Msg(QStringLiteral("DeleteSelectedRecord"))))
            return;
        g->Delete(row);
        // Keeping the row index selects the entry that moved up into the gap. When the last row
        // was deleted, the clamp in fillGroup selects the new last row.
        fillGroup(list, *g, row);
        refresh();
    });
    const auto move = [list, group](int delta) {
        TICPEditors *g = group();
        const int row = list->currentRow();
        const int to = row + delta;
        // For example, Up on row 0 gives -1 and does nothing. Otherwise the two fields swap and
        // the selection follows the moved field.
        if (row < 0 || to < 0 || to >= g->Count())
            return;
        g->Exchange(row, to);
        fillGroup(list, *g, to);
    };
    QObject::connect(p.btUp, &QPushButton::clicked, owner, [move] { move(-1); });
    QObject::connect(p.btDown, &QPushButton::clicked, owner, [move] { move(1); });
}

} // namespace InventoryOptionsParts

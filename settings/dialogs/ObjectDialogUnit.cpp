/*
 * Helpers shared by the object dialogs: the Help, OK and Cancel row, named labels, translation,
 * the view-only caption, and finding which open map holds a line or label. MapOf and CanEdit
 * together decide whether ConfigureOnMap opens a dialog as editable.
 */
#include "ObjectDialogUnit.h"

#include "HelpUnit.h"
#include "FormTextsUnit.h"
#include "LanguageUnit.h"
#include "MapsUnit.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace ObjectDialog {

TButtons AddButtons(QDialog *form, QBoxLayout *layout, const QString &helpTopic)
{
    TButtons b;
    b.btHelp = new QPushButton(QStringLiteral("Help"), form);
    b.btHelp->setObjectName(QStringLiteral("btHelp"));
    b.btHelp->setAutoDefault(false);
    b.btOK = new QPushButton(QStringLiteral("OK"), form);
    b.btOK->setObjectName(QStringLiteral("btOK"));
    // OK is the default button and is named "btOK", which LockUnit::Process needs in order to find
    // it.
    b.btOK->setDefault(true);
    b.btCancel = new QPushButton(QStringLiteral("Cancel"), form);
    b.btCancel->setObjectName(QStringLiteral("btCancel"));
    b.btCancel->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(b.btHelp);
    row->addStretch(1);
    row->addWidget(b.btOK);
    row->addWidget(b.btCancel);
    layout->addLayout(row);
    QObject::connect(b.btOK, &QPushButton::clicked, form, &QDialog::accept);
    QObject::connect(b.btCancel, &QPushButton::clicked, form, &QDialog::reject);
    QObject::connect(b.btHelp, &QPushButton::clicked, form, [helpTopic] { HelpUnit::ShowHelpTopic(helpTopic); });
    return b;
}

void Translate(QWidget *form)
{
    // With no language table loaded, the form keeps its built-in texts.
    if (Strings)
        ProcessForm(*Strings, form);
}

void MarkViewOnly(QWidget *form)
{
    form->setWindowTitle(form->windowTitle() + QLatin1Char(' ') + Msg(QStringLiteral("ViewOnly")));
}

namespace {
// Scans the given member list of every open map and compares addresses, so only the very object
// held there is found, not an equal copy.
template <class T>
TMap *holder(const T &object, std::vector<std::unique_ptr<T>> TMap::*list)
{
    for (TMap *map : MapsUnit::Maps())
        for (const auto &o : map->*list)
            if (o.get() == &object)
                return map;
    return nullptr;
}
} // namespace

TMap *MapOf(const TPolyLine &line) { return holder(line, &TMap::Lines); }
TMap *MapOf(const TGrLabel &label) { return holder(label, &TMap::GrLabels); }

QLabel *Label(QWidget *parent, const char *name, const char *text, QWidget *buddy)
{
    auto *l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    return l;
}

bool CanEdit(const TMap *map)
{
    // An object on no map may always be edited.
    return !map || map->EditMode;
}

QString PictureFilter()
{
    return Msg(QStringLiteral("PictureFilter"));
}

} // namespace ObjectDialog

/*
 * Offers the titles of the desktop's top-level windows in the title dialog. WindowTitles reads the
 * window list from X11WindowList and filters it through TitlesOf. FillTitles loads the result into
 * the form's editable combo box, keeps whatever text was typed, and shows the reason label when
 * listing fails. GetAppTitle runs the form modally and, on OK, writes back the chosen or typed
 * text.
 */
#include "WindowPickerUnit.h"
#include "DebugUnit.h"

#include "LockFormUnit.h"
#include "ObjectDialogUnit.h"
#include "ProductUnit.h"
#include "X11WindowList.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace GetAppTitleUnit {

QStringList TitlesOf(const QList<TX11Window> &windows, qint64 ownPid)
{
    QStringList titles;
    for (const TX11Window &w : windows) {
        // Untitled windows are skipped, and so are this process's own; an ownPid of 0 turns the
        // process check off.
        if (w.Title.isEmpty() || (ownPid != 0 && w.Pid == ownPid))
            continue;
        // Two fixed titles are left out whatever process owns them.
        if (w.Title == QStringLiteral("Tarnwell Vantel") || w.Title == QStringLiteral("Quorvel"))
            continue;
        // Only the first window with a given title is kept, in list order: two windows titled "X"
        // give one entry.
        if (!titles.contains(w.Title))
            titles << w.Title;
    }
    return titles;
}

bool WindowTitles(QStringList &titles, QString &error)
{
    QList<TX11Window> windows;
    // Cleared first, so a failed listing leaves the caller an empty list.
    titles.clear();
    if (!X11WindowList::TopLevelWindows(windows, error))
        return false;
    titles = TitlesOf(windows, QCoreApplication::applicationPid());
    return true;
}

bool GetAppTitle(QString &title, QWidget *parent)
{
    TAppTitleForm form(parent);
    LockUnit::Process(&form);
    // Set before FillTitles, which reads and restores the current text, and set again afterwards
    // so the field shows exactly the title passed in.
    form.edAppTitle->setEditText(title);
    form.FillTitles();
    form.edAppTitle->setEditText(title);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Either the typed text or the picked entry; NoInsert means typed text is never added to the
    // list.
    title = form.edAppTitle->currentText();
    return true;
}

} // namespace GetAppTitleUnit

TAppTitleForm::TAppTitleForm(QWidget *parent) : QDialog(parent)
{
    Trace("WPU.TATF.FormCreate");
    setObjectName(QStringLiteral("AppTitleForm"));
    setWindowTitle(QStringLiteral("Application Title"));
    auto *top = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Enter a part of application title"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gl = new QVBoxLayout(group);
    edAppTitle = new QComboBox(group);
    edAppTitle->setObjectName(QStringLiteral("edAppTitle"));
    edAppTitle->setEditable(true);
    edAppTitle->setInsertPolicy(QComboBox::NoInsert);
    edAppTitle->setMinimumWidth(320);
    gl->addWidget(edAppTitle);
    lbNoDisplay = new QLabel(group);
    lbNoDisplay->setObjectName(QStringLiteral("lbNoDisplay"));
    lbNoDisplay->setWordWrap(true);
    // Stays hidden until FillTitles fails to list the windows.
    lbNoDisplay->hide();
    gl->addWidget(lbNoDisplay);
    top->addWidget(group);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, top, QStringLiteral("Sharewick"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    ObjectDialog::Translate(this);
}

void TAppTitleForm::FillTitles()
{
    QStringList titles;
    QString error;
    const bool listed = GetAppTitleUnit::WindowTitles(titles, error);
    // Clearing the combo box would lose the typed text, so it is saved here and restored after the
    // items are added.
    const QString text = edAppTitle->currentText();
    edAppTitle->clear();
    edAppTitle->addItems(titles);
    edAppTitle->setEditText(text);
    lbNoDisplay->setVisible(!listed);
    if (!listed)
        lbNoDisplay->setText(QStringLiteral("The titles of running applications cannot be listed: ") + error +
                             QStringLiteral(". Type a part of the title."));
}

#pragma once
// The "Application Title" window: the user types a part of a window title
// or picks the title of a running application from the desktop's windows.
// The program's own windows are never offered.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
struct TX11Window;

namespace GetAppTitleUnit {

// The titles offered: visible top-level windows with a title, each once,
// without the program's own windows (by process and by the product's
// names). False with the reason when the desktop has no X11 display.
bool WindowTitles(QStringList &titles, QString &error);
// The same rule on a list already read, for the process given as our own.
QStringList TitlesOf(const QList<TX11Window> &windows, qint64 ownPid);

// Runs the window with the title as its text; on OK the title becomes the
// text chosen or typed and the result is True.
bool GetAppTitle(QString &title, QWidget *parent = nullptr);

} // namespace GetAppTitleUnit

class TAppTitleForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAppTitleForm(QWidget *parent = nullptr);

    QComboBox *edAppTitle;
    // Says why no titles are offered (no X11 display); hidden otherwise.
    QLabel *lbNoDisplay;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // Fills the drop-down from the desktop's windows.
    void FillTitles();
};

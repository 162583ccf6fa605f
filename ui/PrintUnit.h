#pragma once
// Printing the current map: the "Print" dialog with its live preview of the
// first page, and the printing itself through a QPrinter. Where no printer
// is installed the same pages go into a PDF file the user names.
#include "Join.h"
#include "Config.h"
#include "PrintLayout.h"

#include <QDialog>
#include <QImage>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TMap;

namespace PrintUnit {

// The map picture that is printed, drawn with the print settings: the
// background picture or plain white, the extra addresses, and all lines in
// one colour when asked. With "selected area only" and an area (map
// coordinates; empty: none) it covers only that part of the map.
QImage MapPicture(TMap &map, const TConfigValues &settings, const QRect &area = {});
// The printable area of the printer's page in its own pixels.
QSize PageSize(const QPrinter &printer);
// The printer takes the orientation and the number of copies.
void ApplySettings(QPrinter &printer, const TConfigValues &settings);
TPrintLayout Layout(const QPrinter &printer, QSize picture, const TConfigValues &settings);
// Prints the map over as many pages as its printed size needs. False when
// there was nothing to print or the printer could not be painted on.
bool PrintMap(QPrinter &printer, TMap &map, const TConfigValues &settings, const QRect &area = {});

// Whether a printer is installed; the system's list unless replaced (tests).
bool PrinterInstalled();
extern TJoin<bool()> PrinterInstalledHook;

// The dialog on the current map. True when the user confirmed and the map
// was printed (or written to the PDF file); the print settings are then
// saved with the settings file. area: the map's selection rectangle (the
// last rubber band), which "selected area only" prints; empty when none.
bool Print(QWidget *parent = nullptr, const QRect &area = {});

} // namespace PrintUnit

// The sheet of the preview: a shadow, the white page in the paper's
// proportions, and the first page's part of the picture on it.
class TPrintPreview : public QWidget
{
public:
    explicit TPrintPreview(QWidget *parent = nullptr);
    void Show(const QImage &picture, QSize page, const TPrintLayout &layout, bool landscape, bool border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
    QSize page_;
    TPrintLayout layout_;
    bool landscape_ = false;
    bool border_ = false;
};

class TPrintForm : public QDialog
{
    Q_OBJECT
public:
    // printer: where the pages go; map: what is printed.
    TPrintForm(QPrinter &printer, TMap &map, QWidget *parent = nullptr, const QRect &area = {});

    QRadioButton *cbPortrait;
    QRadioButton *cbLandscape;
    QComboBox *cbHorizontal;
    QComboBox *cbVertical;
    QCheckBox *cbPrintBackground;
    QCheckBox *cbPrintAdditionalAddresses;
    QCheckBox *cbPrintBorder;
    QCheckBox *cbPrintSelectedAreaOnly;
    QCheckBox *cbLines;
    QPushButton *cbColor;
    QSpinBox *edCopies;
    QSpinBox *edScale;
    QCheckBox *cbFitToPage;
    QLabel *lbPagesInWidth;
    QLabel *lbPagesInHeight;
    QLabel *lbNoPrinter;
    TPrintPreview *Preview;
    QPushButton *btPrinter;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // The settings as the controls show them.
    TConfigValues Settings() const;
    const TPrintLayout &Layout() const { return layout_; }
    bool HasPrinter() const { return hasPrinter_; }

    // Rebuilds the preview and the page counts from the controls.
    void UpdatePreview();

private:
    void Load(const TConfigValues &settings);
    void PrinterSetup();

    QPrinter &printer_;
    TMap &map_;
    QRect area_;
    bool hasPrinter_;
    TColor linesColor_;
    TPrintLayout layout_;
    int scaleTyped_ = 100;
    bool loading_ = false;
};

/*
 * Renders the current map into an image, lays that image out over one or more printer pages and
 * hands it to the printer or to a PDF file, and provides the print dialog that edits the print
 * settings with a live preview. Print runs TPrintForm modally; on OK it copies the chosen print
 * fields into the program settings, saves them, asks for a PDF file name when no printer is
 * installed, and passes everything to PrintMap. PrintMap and the form's UpdatePreview both go
 * through ApplySettings, MapPicture and Layout, so the preview shows the same picture and page
 * counts the printout gets. g_lastPdfFolder remembers the last PDF folder for this run only.
 */
#include "PrintUnit.h"
#include "DebugUnit.h"

#include "GrObjectsUnit.h"

#include "ColorUnit.h"
#include "QtConvertUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "LockFormUnit.h"
#include "MapDrawUnit.h"
#include "MapView.h"
#include "MapsUnit.h"
#include "ObjectDialogUnit.h"
#include "UiHost.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

// The folder of the last PDF file written in this run.
QString g_lastPdfFolder;

// Where the PDF file dialog opens: where the last one was written, else the
// user's documents folder, else the home folder.
QString PdfFolder()
{
    // The isDir check skips a remembered folder that has been removed since, falling through to
    // the documents folder.
    if (!g_lastPdfFolder.isEmpty() && QFileInfo(g_lastPdfFolder).isDir())
        return g_lastPdfFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

namespace PrintUnit {

// The area is used only when PrintSelectedAreaOnly is set and the area is not empty. Example: a
// map of 1000x800 and an area at 900,700 of 300x300 intersect to 900,700 of 100x100, so the image
// is 100x100 and drawing is shifted by -900,-700.
QImage MapPicture(TMap &map, const TConfigValues &v, const QRect &area)
{
    const QSize size = TMapView::GetMaxPos(map);
    // The area clipped to the map, and to 0 at the left and top.
    const QRect part = v.PrintSelectedAreaOnly && !area.isEmpty() ? area.intersected(QRect(QPoint(0, 0), size))
                                                                 : QRect(QPoint(0, 0), size);
    QImage picture(part.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Paper shows the map, not what is being edited on it.
    const TSelectionHidden hidden(map);
    QPainter painter(&picture);
    MapDraw::TDrawOptions options;
    options.BackgroundMode = v.PrintBackGround ? 0 : 2;
    options.Addresses = v.PrintAddresses;
    // Moves the part's top-left corner to 0,0 of the image; without it the selected area would be
    // drawn off the image.
    options.Offset = -part.topLeft();
    if (v.PrintAllLinesInTheSameColor)
        options.UniformColor = v.PrintLinesColor;
    MapDraw::DrawMap(painter, map, options);
    // Ends painting before the image is returned by value.
    painter.end();
    return picture;
}

// The printable rectangle in device pixels at the printer's own resolution; Layout, PrintTiled and
// the preview's sheet proportion all rely on this same size.
QSize PageSize(const QPrinter &printer)
{
    return printer.pageLayout().paintRectPixels(printer.resolution()).size();
}

// Must run before Layout and PageSize: the orientation swaps the page's width and height, and so
// the page counts.
void ApplySettings(QPrinter &printer, const TConfigValues &v)
{
    printer.setPageOrientation(v.PrintLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(v.PrintCopies);
}

// The result carries the page counts NX and NY, the scale used and the placed rectangle X0, Y0, W,
// H, all in the pixels of PageSize.
TPrintLayout Layout(const QPrinter &printer, QSize picture, const TConfigValues &v)
{
    return PrintLayout::Compute(PageSize(printer), picture, v.PrintFitToPage, v.PrintScale, v.PrintHorizontal,
                                v.PrintVertical);
}

// Returns false without printing when the layout has no page in either direction; otherwise
// returns what PrintTiled reports.
bool PrintMap(QPrinter &printer, TMap &map, const TConfigValues &v, const QRect &area)
{
    Trace("PU.PMPrintMap");
    ApplySettings(printer, v);
    const QImage picture = MapPicture(map, v, area);
    const TPrintLayout layout = Layout(printer, picture.size(), v);
    if (layout.NX == 0 || layout.NY == 0)
        return false;
    return PrintLayout::PrintTiled(printer, PageSize(printer), picture, layout, v.PrintBorder);
}

// When the hook is set, its answer replaces the look at the installed printers.
bool PrinterInstalled()
{
    if (PrintUnit::PrinterInstalledHook)
        return PrintUnit::PrinterInstalledHook();
    return !QPrinterInfo::availablePrinters().isEmpty();
}

TJoin<bool()> PrinterInstalledHook{"PrintUnit::PrinterInstalledHook", TJoinBy::Tests};

// Returns false when there is no current map, the dialog is cancelled, no PDF name is picked or
// printing fails.
bool Print(QWidget *parent, const QRect &area)
{
    Trace("PU.PPrint");
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    TPrintForm form(printer, *map, parent, area);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Only the print fields are copied, so every other setting stays as it is in Config::Values().
    // They are saved before printing, so they are kept even when printing then fails.
    TConfigValues &values = Config::Values();
    const TConfigValues chosen = form.Settings();
    values.PrintLandscape = chosen.PrintLandscape;
    values.PrintHorizontal = chosen.PrintHorizontal;
    values.PrintVertical = chosen.PrintVertical;
    values.PrintBackGround = chosen.PrintBackGround;
    values.PrintAddresses = chosen.PrintAddresses;
    values.PrintBorder = chosen.PrintBorder;
    values.PrintSelectedAreaOnly = chosen.PrintSelectedAreaOnly;
    values.PrintAllLinesInTheSameColor = chosen.PrintAllLinesInTheSameColor;
    values.PrintLinesColor = chosen.PrintLinesColor;
    values.PrintCopies = chosen.PrintCopies;
    values.PrintScale = chosen.PrintScale;
    values.PrintFitToPage = chosen.PrintFitToPage;
    Config::SaveConfig();
    if (!form.HasPrinter()) {
        // Without a printer the pages go into a PDF file of the user's choice.
        QString fileName;
        if (!UiHost().PickSaveFile(Msg(QStringLiteral("Print")), PdfFolder(), Msg(QStringLiteral("PDFFilter")),
                                   fileName) ||
            fileName.isEmpty())
            return false;
        // Example: "plan" becomes "plan.pdf", while "PLAN.PDF" is kept as is.
        if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            fileName += QStringLiteral(".pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fileName);
        // Remembered as soon as a name is chosen, before the file is written.
        g_lastPdfFolder = QFileInfo(fileName).absolutePath();
    }
    // The updated values hold the same print fields the dialog chose, so the printout matches the
    // preview.
    if (!PrintMap(printer, *map, values, area)) {
        ShowError(Fmt(Msg(QStringLiteral("CantCreateFile")), printer.outputFileName()));
        return false;
    }
    return true;
}

} // namespace PrintUnit

// ------------------------------------------------------------------ preview

TPrintPreview::TPrintPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaintBox1"));
    // The fixed box is the space the paint event scales the sheet into.
    setFixedSize(300, 300);
}

void TPrintPreview::Show(const QImage &picture, QSize page, const TPrintLayout &layout, bool landscape, bool border)
{
    picture_ = picture;
    page_ = page;
    layout_ = layout;
    landscape_ = landscape;
    border_ = border;
    update();
}

void TPrintPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // The sheet keeps the paper's proportion inside the box, leaving room
    // for its shadow.
    const QSize room(width() - 10, height() - 10);
    // Before a page size is known, the A4 proportion is used, turned by orientation. Example: a
    // room of 290x290 and portrait 210x297 scale to about 205x290, centred, with the grey shadow
    // offset 10 pixels right and down.
    QSize paper = page_.isEmpty() ? (landscape_ ? QSize(297, 210) : QSize(210, 297)) : page_;
    paper.scale(room, Qt::KeepAspectRatio);
    QRect sheet(QPoint(0, 0), paper);
    sheet.moveCenter(QRect(QPoint(0, 0), room).center());
    p.fillRect(sheet.translated(10, 10), Qt::gray);
    p.fillRect(sheet, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(sheet.adjusted(0, 0, -1, -1));
    // Without a page, a picture or any page across, only the empty sheet is drawn.
    if (page_.isEmpty() || picture_.isNull() || layout_.NX == 0)
        return;
    // The first page: what of the tiled area falls into 0,0 .. page.
    const double scale = double(sheet.width()) / page_.width();
    p.setClipRect(sheet);
    p.translate(sheet.topLeft());
    p.scale(scale, scale);
    // The placed picture in page coordinates; the clip above cuts off whatever falls onto later
    // pages.
    const QRect area(layout_.X0, layout_.Y0, layout_.W, layout_.H);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Pen width 0 draws a one-pixel line at any scale; the picture is shrunk by one pixel per side
    // so the frame stays visible around it.
    if (border_) {
        p.setPen(QPen(Qt::black, 0));
        p.drawRect(area.adjusted(0, 0, -1, -1));
        p.drawImage(area.adjusted(1, 1, -1, -1), picture_);
    } else {
        p.drawImage(area, picture_);
    }
}

// --------------------------------------------------------------------- form

TPrintForm::TPrintForm(QPrinter &printer, TMap &map, QWidget *parent, const QRect &area)
    : QDialog(parent), printer_(printer), map_(map), area_(area), hasPrinter_(PrintUnit::PrinterInstalled())
{
    // hasPrinter_ is set once in the initializer list, so it decides both the OK label and whether
    // Print asks for a PDF file.
    Trace("PU.TPF.FormCreate");
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Print"));
    auto *top = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    top->addLayout(body);

    auto *left = new QVBoxLayout;
    body->addLayout(left);
    auto *orientation = new QGroupBox(QStringLiteral("Orientation"), this);
    orientation->setObjectName(QStringLiteral("gbOrientation"));
    auto *ol = new QHBoxLayout(orientation);
    cbPortrait = new QRadioButton(QStringLiteral("P&ortrait"), orientation);
    cbPortrait->setObjectName(QStringLiteral("cbPortrait"));
    cbLandscape = new QRadioButton(QStringLiteral("L&andscape"), orientation);
    cbLandscape->setObjectName(QStringLiteral("cbLandscape"));
    ol->addWidget(cbPortrait);
    ol->addWidget(cbLandscape);
    left->addWidget(orientation);

    auto *position = new QGroupBox(QStringLiteral("Position"), this);
    position->setObjectName(QStringLiteral("gbPosition"));
    auto *pl = new QFormLayout(position);
    cbHorizontal = new QComboBox(position);
    cbHorizontal->setObjectName(QStringLiteral("cbHorizontal"));
    // The item index is what is stored as PrintHorizontal, 0 to 2, and likewise for PrintVertical;
    // Load relies on that order.
    cbHorizontal->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    cbVertical = new QComboBox(position);
    cbVertical->setObjectName(QStringLiteral("cbVertical"));
    cbVertical->addItems({QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")});
    pl->addRow(ObjectDialog::Label(position, "lbHorizontal", "&Horizontal", cbHorizontal), cbHorizontal);
    pl->addRow(ObjectDialog::Label(position, "lbVertical", "&Vertical", cbVertical), cbVertical);
    left->addWidget(position);

    auto *scaleBox = new QGroupBox(QStringLiteral("Scale"), this);
    scaleBox->setObjectName(QStringLiteral("gbScale"));
    auto *sl = new QFormLayout(scaleBox);
    edScale = new QSpinBox(scaleBox);
    edScale->setObjectName(QStringLiteral("edScale"));
    // UpdatePreview clamps the fitted scale to this same range before showing it.
    edScale->setRange(1, 65535);
    edScale->setSuffix(QStringLiteral(" %"));
    cbFitToPage = new QCheckBox(QStringLiteral("&Fit to page"), scaleBox);
    cbFitToPage->setObjectName(QStringLiteral("cbFitToPage"));
    sl->addRow(ObjectDialog::Label(scaleBox, "lbScale", "&Scale", edScale), edScale);
    sl->addRow(cbFitToPage);
    lbPagesInWidth = new QLabel(scaleBox);
    lbPagesInWidth->setObjectName(QStringLiteral("lbPagesInWidth"));
    lbPagesInHeight = new QLabel(scaleBox);
    lbPagesInHeight->setObjectName(QStringLiteral("lbPagesInHeight"));
    sl->addRow(lbPagesInWidth);
    sl->addRow(lbPagesInHeight);
    left->addWidget(scaleBox);

    auto *options = new QGroupBox(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("gbOptions"));
    auto *xl = new QVBoxLayout(options);
    cbPrintBackground = new QCheckBox(QStringLiteral("Print &background"), options);
    cbPrintBackground->setObjectName(QStringLiteral("cbPrintBackground"));
    cbPrintAdditionalAddresses = new QCheckBox(QStringLiteral("Print additional &addresses"), options);
    cbPrintAdditionalAddresses->setObjectName(QStringLiteral("cbPrintAdditionalAddresses"));
    cbPrintBorder = new QCheckBox(QStringLiteral("Print &border"), options);
    cbPrintBorder->setObjectName(QStringLiteral("cbPrintBorder"));
    cbPrintSelectedAreaOnly = new QCheckBox(QStringLiteral("Print &selected area only"), options);
    cbPrintSelectedAreaOnly->setObjectName(QStringLiteral("cbPrintSelectedAreaOnly"));
    cbLines = new QCheckBox(QStringLiteral("Print all lines in the same &color"), options);
    cbLines->setObjectName(QStringLiteral("cbLines"));
    cbColor = new QPushButton(options);
    cbColor->setObjectName(QStringLiteral("cbColor"));
    auto *copiesRow = new QHBoxLayout;
    edCopies = new QSpinBox(options);
    edCopies->setObjectName(QStringLiteral("edCopies"));
    edCopies->setRange(1, 1000);
    copiesRow->addWidget(ObjectDialog::Label(options, "lbCopies", "&Number of copies", edCopies));
    copiesRow->addWidget(edCopies);
    for (QWidget *w : {static_cast<QWidget *>(cbPrintBackground), static_cast<QWidget *>(cbPrintAdditionalAddresses),
                       static_cast<QWidget *>(cbPrintBorder), static_cast<QWidget *>(cbPrintSelectedAreaOnly),
                       static_cast<QWidget *>(cbLines), static_cast<QWidget *>(cbColor)})
        xl->addWidget(w);
    xl->addLayout(copiesRow);
    left->addWidget(options);

    auto *right = new QVBoxLayout;
    body->addLayout(right, 1);
    Preview = new TPrintPreview(this);
    right->addWidget(Preview, 1);
    lbNoPrinter = new QLabel(QStringLiteral("There is no printer\ncurrently installed"), this);
    lbNoPrinter->setObjectName(QStringLiteral("lbNoPrinter"));
    lbNoPrinter->setAlignment(Qt::AlignCenter);
    right->addWidget(lbNoPrinter);
    btPrinter = new QPushButton(QStringLiteral("P&rinter..."), this);
    btPrinter->setObjectName(QStringLiteral("btPrinter"));
    right->addWidget(btPrinter);

    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, top, QStringLiteral("Print"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    ObjectDialog::Translate(this);
    LockUnit::Process(this);

    // Load runs before the connect calls below, so setting the controls triggers no preview
    // update; one UpdatePreview follows at the end.
    Load(Config::Values());
    // Without a printer the pages can still go into a PDF file; the note
    // says why no printer can be chosen.
    lbNoPrinter->setVisible(!hasPrinter_);
    btPrinter->setEnabled(hasPrinter_);
    if (!hasPrinter_)
        btOK->setText(Msg(QStringLiteral("SaveAsPDF")));

    const auto changed = [this] { UpdatePreview(); };
    for (QAbstractButton *w : {static_cast<QAbstractButton *>(cbPortrait), static_cast<QAbstractButton *>(cbLandscape),
                               static_cast<QAbstractButton *>(cbPrintBackground),
                               static_cast<QAbstractButton *>(cbPrintAdditionalAddresses),
                               static_cast<QAbstractButton *>(cbPrintBorder),
                               static_cast<QAbstractButton *>(cbPrintSelectedAreaOnly),
                               static_cast<QAbstractButton *>(cbLines), static_cast<QAbstractButton *>(cbFitToPage)})
        connect(w, &QAbstractButton::toggled, this, changed);
    connect(cbHorizontal, &QComboBox::currentIndexChanged, this, changed);
    connect(cbVertical, &QComboBox::currentIndexChanged, this, changed);
    connect(edScale, &QSpinBox::valueChanged, this, changed);
    connect(edCopies, &QSpinBox::valueChanged, this, changed);
    // The colour lives in linesColor_, not in a widget; a cancelled pick leaves it and the preview
    // unchanged.
    connect(cbColor, &QPushButton::clicked, this, [this] {
        TColor c = linesColor_;
        if (UiHost().PickColor(c)) {
            linesColor_ = c;
            UpdatePreview();
        }
    });
    connect(btPrinter, &QPushButton::clicked, this, &TPrintForm::PrinterSetup);
    UpdatePreview();
}

// loading_ makes any UpdatePreview triggered by these setters return at once, so a half-loaded
// form is never read.
void TPrintForm::Load(const TConfigValues &v)
{
    loading_ = true;
    cbLandscape->setChecked(v.PrintLandscape);
    cbPortrait->setChecked(!v.PrintLandscape);
    // Out-of-range stored values fall to the last item; example: 5 becomes 2, Right or Bottom.
    cbHorizontal->setCurrentIndex(std::min<int>(v.PrintHorizontal, 2));
    cbVertical->setCurrentIndex(std::min<int>(v.PrintVertical, 2));
    cbPrintBackground->setChecked(v.PrintBackGround);
    cbPrintAdditionalAddresses->setChecked(v.PrintAddresses);
    cbPrintBorder->setChecked(v.PrintBorder);
    // The area is the last rubber band; with objects selected it selected
    // them, and there is no area to print.
    const bool area = !area_.isEmpty() && !TGrObjects(map_).SelectionExist();
    // With no area to print the option is unchecked and disabled, so Settings reads it as off and
    // Print saves it that way.
    cbPrintSelectedAreaOnly->setChecked(area && v.PrintSelectedAreaOnly);
    cbPrintSelectedAreaOnly->setEnabled(area);
    cbLines->setChecked(v.PrintAllLinesInTheSameColor);
    linesColor_ = v.PrintLinesColor;
    edCopies->setValue(v.PrintCopies);
    edScale->setValue(v.PrintScale);
    // Starts the typed scale from the stored one, so fitting can show another value without losing
    // it.
    scaleTyped_ = v.PrintScale;
    cbFitToPage->setChecked(v.PrintFitToPage);
    loading_ = false;
}

// Starts from the current program settings, so fields the form does not edit keep their values;
// only the print fields come from the controls.
TConfigValues TPrintForm::Settings() const
{
    TConfigValues v = Config::Values();
    v.PrintLandscape = cbLandscape->isChecked();
    v.PrintHorizontal = quint8(cbHorizontal->currentIndex());
    v.PrintVertical = quint8(cbVertical->currentIndex());
    v.PrintBackGround = cbPrintBackground->isChecked();
    v.PrintAddresses = cbPrintAdditionalAddresses->isChecked();
    v.PrintBorder = cbPrintBorder->isChecked();
    v.PrintSelectedAreaOnly = cbPrintSelectedAreaOnly->isChecked();
    v.PrintAllLinesInTheSameColor = cbLines->isChecked();
    v.PrintLinesColor = linesColor_;
    v.PrintCopies = edCopies->value();
    v.PrintFitToPage = cbFitToPage->isChecked();
    // While fitting, the spin edit shows the scale fitting gives; the typed
    // scale is what is kept.
    v.PrintScale = cbFitToPage->isChecked() ? scaleTyped_ : edScale->value();
    return v;
}

void TPrintForm::UpdatePreview()
{
    if (loading_)
        return;
    // Recorded before Settings is read below, so a scale just typed is what Settings returns.
    if (!cbFitToPage->isChecked())
        scaleTyped_ = edScale->value();
    const TConfigValues v = Settings();
    cbColor->setEnabled(v.PrintAllLinesInTheSameColor);
    cbColor->setText(ColorDisplayName(linesColor_));
    // The form's printer is the one Print later prints with, so applying the settings here also
    // keeps PageSize in step with the orientation.
    PrintUnit::ApplySettings(printer_, v);
    const QImage picture = PrintUnit::MapPicture(map_, v, area_);
    layout_ = PrintUnit::Layout(printer_, picture.size(), v);
    edScale->setEnabled(!v.PrintFitToPage);
    if (v.PrintFitToPage) {
        // Blocks valueChanged, which would otherwise call UpdatePreview again from inside itself.
        const QSignalBlocker block(edScale);
        // Keeps the fitted scale inside the spin box's range; example: a layout scale of 0 is
        // shown as 1.
        edScale->setValue(std::clamp(layout_.Scale, 1, 65535));
    }
    lbPagesInWidth->setText(Fmt(Msg(QStringLiteral("PagesInWidth")), layout_.NX));
    lbPagesInHeight->setText(Fmt(Msg(QStringLiteral("PagesInHeight")), layout_.NY));
    // A map with nothing on it prints nothing.
    btOK->setEnabled(layout_.NX > 0 && layout_.NY > 0);
    Preview->Show(picture, PrintUnit::PageSize(printer_), layout_, v.PrintLandscape, v.PrintBorder);
}

// Runs the system print dialog on the form's printer and takes back only orientation and copy
// count; a cancelled dialog, or no printer found afterwards, changes nothing.
void TPrintForm::PrinterSetup()
{
    Trace("PU.TPF.btPrinterClick");
    QPrintDialog dialog(&printer_, this);
    if (dialog.exec() != QDialog::Accepted || !PrintUnit::PrinterInstalled())
        return;
    const bool landscape = printer_.pageLayout().orientation() == QPageLayout::Landscape;
    cbLandscape->setChecked(landscape);
    cbPortrait->setChecked(!landscape);
    // Clamped to the copies box's range of 1 to 1000, since the printer may report another count.
    edCopies->setValue(std::clamp(printer_.copyCount(), 1, 1000));
    // Called even when neither control changed, so the preview follows a new paper size from the
    // printer dialog.
    UpdatePreview();
}

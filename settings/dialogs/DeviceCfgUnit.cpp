/*
 * Edits one device on two tabs. Load copies the device into the fields, LayoutTypePage shows only
 * the rows the selected type uses, and Store writes the fields back. Configure runs this round
 * trip and, on OK in edit mode, brings the maps, the main window and probing up to date. The extra
 * addresses live twice: as text in edAddresses, and as circles_, where each entry holds an
 * address, an offset from the device's top-left and a draggable TAddressCircle on panelAddresses.
 * syncCircles rebuilds circles_ from the text on every change, keeping the offsets of addresses
 * still present, while the picture and the circle positions both depend on origin() and are redone
 * whenever the panel is resized.
 */
#include "DeviceCfgUnit.h"
#include "DebugUnit.h"

#include "AddressesFormUnit.h"
#include "AddressesUnit.h"
#include "AppearanceUnit.h"
#include "ControlsUnit.h"
#include "DeviceUnit.h"
#include "ExecuteUnit.h"
#include "GroupUnit.h"
#include "HintEditorUnit.h"
#include "LanguageUnit.h"
#include "LockFormUnit.h"
#include "MainWindowHooks.h"
#include "MapDrawUnit.h"
#include "MapsUnit.h"
#include "MyFileUnit.h"
#include "ObjectDialogUnit.h"
#include "PasswordUnit.h"
#include "QtConvertUnit.h"
#include "QtUiHost.h"
#include "SettingsDialogs.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Passed through ExpandProgramPath both when the port entries are read and when the edit button
// opens the file.
const QString kServicesFile = QStringLiteral("Plugins\\Connect\\Services.txt");

// Shown in place of a stored password, which the field never holds: typing
// replaces it, leaving it keeps the stored one.
const QString kStoredPasswordMark = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

// The page left open when the dialog last closed, for this run.
int g_lastPage = 0;

// Side of each circle widget in pixels; half of it, 5 by integer division, is the shift from a
// circle's centre to its top-left corner in placeCircles.
constexpr int kCircle = 11;

// An extra address on the picture; dragged with the mouse while the dialog
// may change the device.
class TAddressCircle : public QWidget {
public:
    TAddressCircle(QWidget *parent, const QString &address) : QWidget(parent)
    {
        resize(kCircle, kCircle);
        setToolTip(address);
        setCursor(Qt::SizeAllCursor);
    }
    // syncCircles sets this from editable_, so in view-only mode a press starts no drag.
    bool Movable = true;
    // Called once per finished drag with the circle's centre in panel coordinates; syncCircles
    // sets it to move the matching entry of circles_.
    std::function<void(QPoint centre)> OnMoved;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        // The circle is yellow while dragged and green otherwise; the ellipse is inset by half a
        // pixel so the one-pixel pen stays inside the widget.
        p.setBrush(dragging_ ? QColor(0xFF, 0xE0, 0x40) : QColor(0x40, 0xE0, 0x40));
        p.drawEllipse(QRectF(0.5, 0.5, kCircle - 1, kCircle - 1));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!Movable || event->button() != Qt::LeftButton)
            return;
        dragging_ = true;
        // The press point inside the circle is kept so the circle does not jump to put its corner
        // under the pointer.
        grab_ = event->position().toPoint();
        // Grabbing the mouse keeps move and release events coming to this small widget after the
        // pointer leaves it.
        grabMouse();
        update();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!dragging_)
            return;
        // The new top-left in parent coordinates is clamped so the whole circle stays in the
        // panel. On a 200 by 120 panel x runs from 0 to 189 and y from 0 to 109.
        QPoint at = mapToParent(event->position().toPoint()) - grab_;
        const QSize room = parentWidget()->size() - size();
        at.setX(qBound(0, at.x(), room.width()));
        at.setY(qBound(0, at.y(), room.height()));
        move(at);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (!dragging_)
            return;
        dragging_ = false;
        releaseMouse();
        update();
        // The position is reported only on release, so circles_ changes once per drag rather than
        // on every move. For an 11 by 11 circle at (88,43), the reported centre is (93,48).
        if (OnMoved)
            OnMoved(geometry().center());
    }

private:
    bool dragging_ = false;
    QPoint grab_;
};

// The row of a field with a button beside it.
QWidget *withButton(QWidget *parent, QWidget *field, QWidget *button)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    // With no margins, the field lines up with the plain fields of the form layout.
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(field, 1);
    h->addWidget(button);
    return row;
}

} // namespace

namespace DeviceCfgUnit {

quint16 TextToPort(const QString &text)
{
    const QString t = text.trimmed();
    // Walks back from the end over ASCII digits. For "ssh 22" start stops at 4, and the tail is
    // "22".
    qsizetype start = t.size();
    while (start > 0 && t.at(start - 1) >= QLatin1Char('0') && t.at(start - 1) <= QLatin1Char('9'))
        --start;
    bool ok = false;
    const uint port = t.mid(start).toUInt(&ok);
    // An empty tail, when the text has no trailing digits, or one too long for uint makes toUInt
    // fail. That failure, or a value above 65535 such as 70000, gives kDefaultDevicePort.
    return ok && port <= 65535 ? quint16(port) : kDefaultDevicePort;
}

QString PortToText(quint16 port, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString digits = entry.trimmed();
        // Only entries ending in a digit count, so an entry without a port cannot match through
        // the default port that TextToPort returns for it.
        if (!digits.isEmpty() && digits.back().isDigit() && TextToPort(entry) == port)
            return entry;
    }
    // With no matching entry the combo shows the bare number, which TextToPort reads back
    // unchanged.
    return QString::number(port);
}

QStringList ServiceEntries()
{
    QStringList entries;
    QFile f(ExpandProgramPath(kServicesFile));
    // A missing or unreadable file gives an empty list, which leaves the port combo with only
    // typed text.
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    // Splitting on line feeds and then trimming also drops carriage returns, so either line ending
    // reads the same.
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty())
            entries << entry;
    }
    return entries;
}

} // namespace DeviceCfgUnit

TDeviceCfgDialog::TDeviceCfgDialog(QWidget *parent) : QDialog(parent)
{
    Trace("DCU.TDCD.FormCreate");
    setObjectName(QStringLiteral("DeviceCfgDialog"));
    setWindowTitle(QStringLiteral("Device Properties"));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // Description: the name and the hint.
    tsDescription = new QWidget;
    tsDescription->setObjectName(QStringLiteral("tsDescription"));
    edName = new QPlainTextEdit(tsDescription);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setLineWrapMode(QPlainTextEdit::NoWrap);
    edName->setTabChangesFocus(true);
    // The name field is three text lines tall plus 12 pixels, with wrapping off and Tab moving the
    // focus on.
    edName->setFixedHeight(edName->fontMetrics().lineSpacing() * 3 + 12);
    HintEditor = new THintEditor(tsDescription);
    edImageFileName = new TFileEdit(tsDescription);
    edImageFileName->setObjectName(QStringLiteral("edImageFileName"));
    edImageFileName->Filter = ObjectDialog::PictureFilter();
    auto *description = new QVBoxLayout(tsDescription);
    description->addWidget(ObjectDialog::Label(tsDescription, "lbName", "&Name:", edName));
    description->addWidget(edName);
    description->addSpacing(4);
    description->addWidget(ObjectDialog::Label(tsDescription, "lbHint", "&Hint:", HintEditor->Editor));
    description->addWidget(HintEditor, 1);
    auto *imageRow = new QHBoxLayout;
    imageRow->addWidget(ObjectDialog::Label(tsDescription, "lbImageFileName", "&Picture in hint:", edImageFileName));
    imageRow->addWidget(edImageFileName, 1);
    description->addLayout(imageRow);

    // Type: what the type uses.
    tsType = new QWidget;
    tsType->setObjectName(QStringLiteral("tsType"));
    edGroups = new QComboBox(tsType);
    edGroups->setObjectName(QStringLiteral("edGroups"));
    edGroups->setMaxVisibleItems(20);
    btCfgType = new QToolButton(tsType);
    btCfgType->setObjectName(QStringLiteral("btCfgType"));
    btCfgType->setText(QStringLiteral("..."));
    btCfgType->setToolTip(QStringLiteral("Configure type"));
    edAddress = new QLineEdit(tsType);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edMapFile = new TFileEdit(tsType);
    edMapFile->setObjectName(QStringLiteral("edMapFile"));
    edMapFile->InitialDir = QStringLiteral("Maps");
    edMapFile->DefaultExt = QStringLiteral("map");
    edMapFile->Filter = QStringLiteral("Maps|*.map|All files|*");
    edAddresses = new TMyComboEdit(tsType);
    edAddresses->setObjectName(QStringLiteral("edAddresses"));
    // The text holds all extra addresses as one string; its dialog button opens the list editor
    // through editAddresses.
    edAddresses->SetButtonKind(bkDialog);
    edPort = new QComboBox(tsType);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setEditable(true);
    // Typed text is never added as an item; Store reads currentText, so a typed port still counts.
    edPort->setInsertPolicy(QComboBox::NoInsert);
    btEditPorts = new QToolButton(tsType);
    btEditPorts->setObjectName(QStringLiteral("btEditPorts"));
    btEditPorts->setText(QStringLiteral("..."));
    btEditPorts->setToolTip(QStringLiteral("Edit Services.txt file"));
    edUserName = new QLineEdit(tsType);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edPassword = new QLineEdit(tsType);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edParameters = new QLineEdit(tsType);
    edParameters->setObjectName(QStringLiteral("edParameters"));
    btBind = new QPushButton(QStringLiteral("&Bind to other devices"), tsType);
    btBind->setObjectName(QStringLiteral("btBind"));
    btBind->setAutoDefault(false);
    lbShowAddressesHint = new QLabel(QStringLiteral("You can specify additional addresses of the device.\n"
                                                    "Each is probed like a device of its own and shown\n"
                                                    "as a small square beside the device's picture."),
                                     tsType);
    lbShowAddressesHint->setObjectName(QStringLiteral("lbShowAddressesHint"));
    lbShowAddressesHint2 =
        new QLabel(QStringLiteral("Set additional addresses and move circles\nto the necessary positions:"), tsType);
    lbShowAddressesHint2->setObjectName(QStringLiteral("lbShowAddressesHint2"));
    QFont bold = lbShowAddressesHint2->font();
    bold.setBold(true);
    lbShowAddressesHint2->setFont(bold);
    panelAddresses = new TMyPanel(tsType);
    panelAddresses->setObjectName(QStringLiteral("panelAddresses"));
    panelAddresses->setMinimumSize(200, 120);
    // Resize events of the panel go to eventFilter, which renders the picture again and moves the
    // circles.
    panelAddresses->installEventFilter(this);
    // Paints the cached picture_, rendering it again first when its size no longer matches the
    // panel, and then draws a one-pixel frame.
    panelAddresses->OnPaint = [this](QPainter &canvas) {
        if (picture_.size() != panelAddresses->size())
            renderPanel();
        canvas.drawPixmap(0, 0, picture_);
        canvas.setPen(palette().color(QPalette::Mid));
        canvas.drawRect(panelAddresses->rect().adjusted(0, 0, -1, -1));
    };

    // These row widgets are what LayoutTypePage passes to setRowVisible for the type and port
    // rows; the other rows are found by their field widget.
    typeRow_ = withButton(tsType, edGroups, btCfgType);
    portRow_ = withButton(tsType, edPort, btEditPorts);
    typeRows_ = new QFormLayout;
    typeRows_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    typeRows_->addRow(ObjectDialog::Label(tsType, "lbGroups", "&Type:", edGroups), typeRow_);
    typeRows_->addRow(ObjectDialog::Label(tsType, "lbAddress", "&Address:", edAddress), edAddress);
    typeRows_->addRow(ObjectDialog::Label(tsType, "lbMapFile", "&Map file:", edMapFile), edMapFile);
    typeRows_->addRow(ObjectDialog::Label(tsType, "lbAddresses", "Additional a&ddresses:", edAddresses), edAddresses);
    typeRows_->addRow(ObjectDialog::Label(tsType, "lbPort", "P&ort:", edPort), portRow_);
    typeRows_->addRow(ObjectDialog::Label(tsType, "lbUserName", "&User name:", edUserName), edUserName);
    typeRows_->addRow(ObjectDialog::Label(tsType, "lbPassword", "Pass&word:", edPassword), edPassword);
    typeRows_->addRow(ObjectDialog::Label(tsType, "lbParameters", "Pa&rameters:", edParameters), edParameters);
    auto *bindRow = new QHBoxLayout;
    bindRow->addWidget(btBind);
    bindRow->addStretch(1);
    auto *type = new QVBoxLayout(tsType);
    type->addLayout(typeRows_);
    type->addLayout(bindRow);
    type->addSpacing(6);
    type->addWidget(lbShowAddressesHint);
    type->addWidget(lbShowAddressesHint2);
    type->addWidget(panelAddresses, 1);
    type->addStretch(0);

    PageControl->addTab(tsDescription, QStringLiteral("&Description"));
    PageControl->addTab(tsType, QStringLiteral("&Type"));

    auto *all = new QVBoxLayout(this);
    all->addWidget(PageControl, 1);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("Configure"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    resize(500, 500);

    // Any change of type lays the page out again, since which rows are visible depends on the type
    // and its plug-in.
    connect(edGroups, &QComboBox::currentIndexChanged, this, &TDeviceCfgDialog::LayoutTypePage);
    // Every change of the address text, typed or coming from the list editor, rebuilds circles_
    // and shows or hides the panel.
    connect(edAddresses, &QLineEdit::textChanged, this, [this] {
        syncCircles();
        LayoutTypePage();
    });
    connect(edAddresses, &TMyComboEdit::OnButtonClick, this, &TDeviceCfgDialog::editAddresses);
    // textEdited fires only on user edits, not on setText in Load, so the flag tells Store whether
    // the field's text should replace the stored password.
    connect(edPassword, &QLineEdit::textEdited, this, [this] { passwordEdited_ = true; });
    connect(btBind, &QPushButton::clicked, this, [] { ShowInfo(Msg(QStringLiteral("HowToBind"))); });
    connect(btEditPorts, &QToolButton::clicked, this, [] { OpenDocument(kServicesFile, true); });
    connect(btCfgType, &QToolButton::clicked, this, [this] {
        // const_cast so that Configure can be called on the type that SelectedGroup returns.
        auto *group = const_cast<TGroup *>(SelectedGroup());
        // Nothing happens in view-only mode, with no type selected, or when the type's own
        // Configure returns false.
        if (!editable_ || !group || !group->Configure())
            return;
        // The combo item takes the type's name as it is after Configure; the page is then laid out
        // again for the type's current needs.
        edGroups->setItemText(edGroups->currentIndex(), group->Name);
        // The type is the program's own: every device of it follows.
        MapsUnit::UpdateMaps();
        if (IMainWindow *window = MapHooks::MainWindow())
            window->OnGroupOrDeviceChanged();
        LayoutTypePage();
    });
    ObjectDialog::Translate(this);
}

const TGroup *TDeviceCfgDialog::SelectedGroup() const
{
    const QVariant id = edGroups->currentData();
    // No current item, as when the device's GroupID matches no type, gives nullptr.
    return id.isValid() ? GroupUnit::Groups().Find(id.toInt()) : nullptr;
}

void TDeviceCfgDialog::Load(const TDevice &device, TMap *map, bool editable)
{
    map_ = map;
    editable_ = editable;
    // body_ is the device's rectangle on the map; origin() and the circle offsets are measured
    // from it.
    body_ = QRect(device.Left, device.Top, device.Width, device.Height);

    edName->setPlainText(device.Name);
    HintEditor->SetTagText(device.Hint);
    edImageFileName->SetFileName(device.Image);

    // Signals stay blocked while the combo is refilled, so LayoutTypePage does not run on
    // half-loaded fields; it runs once at the end of Load.
    edGroups->blockSignals(true);
    edGroups->clear();
    for (const TGroup *g : GroupUnit::Groups())
        edGroups->addItem(g->Name, g->ID);
    // findData gives -1 for an unknown GroupID, which leaves no type selected.
    edGroups->setCurrentIndex(edGroups->findData(device.GroupID));
    edGroups->blockSignals(false);

    edAddress->setText(device.Address);
    edMapFile->SetFileName(device.MapFile);
    // circles_ is filled with the saved offsets before the text is set, so syncCircles below
    // matches each address and keeps its position.
    circles_.clear();
    for (const TAddress *a : device.Addresses)
        circles_.push_back({a->Address, QPoint(a->X, a->Y), nullptr});
    // Blocked so that textChanged starts no sync of its own; syncCircles is called once, right
    // after.
    edAddresses->blockSignals(true);
    edAddresses->setText(device.Addresses.GetAddressesAsStr());
    edAddresses->blockSignals(false);
    syncCircles();

    const QStringList services = DeviceCfgUnit::ServiceEntries();
    edPort->clear();
    edPort->addItems(services);
    // The port is shown as the services entry that ends in it, when such an entry exists.
    edPort->setCurrentText(DeviceCfgUnit::PortToText(device.Port, services));
    edUserName->setText(device.UserName);
    // An empty stored password leaves the field empty. passwordEdited_ is reset after the setText
    // calls, so only later typing counts.
    edPassword->setText(device.Password().isEmpty() ? QString() : kStoredPasswordMark);
    passwordEdited_ = false;
    edParameters->setText(device.Params);

    // In view-only mode every text field is read-only, the dialog buttons of the picture, map file
    // and address fields are disabled, and so are both combos and OK, which keeps the dialog from
    // being accepted through its button.
    if (!editable) {
        edName->setReadOnly(true);
        HintEditor->SetReadOnly(true);
        for (QLineEdit *e : {static_cast<QLineEdit *>(edImageFileName), edAddress,
                             static_cast<QLineEdit *>(edMapFile), static_cast<QLineEdit *>(edAddresses), edUserName,
                             edPassword, edParameters})
            e->setReadOnly(true);
        for (TMyComboEdit *e : {static_cast<TMyComboEdit *>(edImageFileName),
                                static_cast<TMyComboEdit *>(edMapFile), edAddresses})
            if (QToolButton *button = e->Button())
                button->setEnabled(false);
        edGroups->setEnabled(false);
        edPort->setEnabled(false);
        btEditPorts->setEnabled(false);
        btOK->setEnabled(false);
        ObjectDialog::MarkViewOnly(this);
    }
    LayoutTypePage();
}

void TDeviceCfgDialog::LayoutTypePage()
{
    const TGroup *t = SelectedGroup();
    // A type with PollMode 1 is handled as bound, showing the Bind button and none of the probing
    // rows; any other selected type is handled as probed.
    const bool bound = t && t->PollMode == 1;
    const bool probed = t && !bound;
    // Default needs hide the port, user, password and parameter rows. Only a probed type with a
    // plug-in asks the PluginNeeds hook, and only when the hook is set.
    SettingsDialogs::TPluginNeeds needs;
    if (probed && t->Plugin && SettingsDialogs::PluginNeeds)
        needs = SettingsDialogs::PluginNeeds(*t->Plugin);
    btCfgType->setEnabled(t && editable_);
    typeRows_->setRowVisible(edAddress, probed);
    // The map file row depends only on the type's MapFile, whether the type is bound or probed.
    typeRows_->setRowVisible(edMapFile, t && t->MapFile);
    typeRows_->setRowVisible(edAddresses, probed);
    typeRows_->setRowVisible(portRow_, needs.Port);
    typeRows_->setRowVisible(edUserName, needs.UserName);
    typeRows_->setRowVisible(edPassword, needs.Password);
    typeRows_->setRowVisible(edParameters, needs.Params);
    btBind->setVisible(bound);
    // With no extra addresses, the explanatory label shows in place of the panel and its bold
    // heading.
    const bool circles = probed && !circles_.empty();
    lbShowAddressesHint->setVisible(probed && circles_.empty());
    lbShowAddressesHint2->setVisible(circles);
    panelAddresses->setVisible(circles);
}

QPoint TDeviceCfgDialog::origin() const
{
    // The device's centre in the middle of the picture, but never past the
    // map's top-left corner.
    const QPoint centre = body_.topLeft() + QPoint(body_.width() / 2, body_.height() / 2);
    const QSize size = panelAddresses->size();
    // For a device at (100,80) sized 40 by 20 the centre is (120,90), and a 200 by 120 panel gives
    // an origin of (20,30). A device of that size at (10,10) gives (0,0), so it is then drawn
    // off-centre.
    return {qMax(0, centre.x() - size.width() / 2), qMax(0, centre.y() - size.height() / 2)};
}

void TDeviceCfgDialog::renderPanel()
{
    // The pixmap always takes the panel's current size, which is what OnPaint compares against.
    picture_ = QPixmap(panelAddresses->size());
    picture_.fill(ColorToQColor(map_ ? map_->Appearance.BackGroundColor
                                     : AppearanceUnit::DefaultAppearance().BackGroundColor));
    // Without a map, only the default background is shown.
    if (!map_)
        return;
    QPainter canvas(&picture_);
    MapDraw::TDrawOptions options;
    // Shifting the drawing by -origin puts the map point origin() at the panel's top-left; the
    // map's own address marks are turned off, and the circle widgets show the extra addresses
    // instead.
    options.Offset = -origin();
    options.Addresses = false;
    MapDraw::DrawMap(canvas, *map_, options);
}

void TDeviceCfgDialog::syncCircles()
{
    TAddresses list;
    // The text is parsed with the same TAddresses call that Store uses, so circles_ and the stored
    // list hold the same addresses in the same order.
    list.SetAddressesFromStr(edAddresses->text());
    // old keeps the previous circles so their offsets and widgets can be carried over, and taken
    // stops one old circle from serving two addresses.
    std::vector<TCircle> old = std::move(circles_);
    std::vector<bool> taken(old.size(), false);
    circles_.clear();
    for (const TAddress *a : list) {
        TCircle c{a->Address, QPoint(0, 0), nullptr};
        // The first untaken old circle with the same address, letter case ignored, lends its
        // offset and widget. With two equal addresses and one old circle, the second address
        // starts at offset (0,0) with a new widget.
        for (size_t j = 0; j < old.size(); ++j)
            if (!taken[j] && old[j].Address.compare(a->Address, Qt::CaseInsensitive) == 0) {
                c.Offset = old[j].Offset;
                c.Shape = old[j].Shape;
                taken[j] = true;
                break;
            }
        circles_.push_back(c);
    }
    // Widgets of addresses no longer listed are deleted here, which removes them from the panel.
    for (size_t j = 0; j < old.size(); ++j)
        if (!taken[j])
            delete old[j].Shape;
    // The callback is set again on every sync because an address's index i changes when addresses
    // before it are added or removed.
    for (int i = 0; i < int(circles_.size()); ++i) {
        TCircle &c = circles_[size_t(i)];
        auto *shape = static_cast<TAddressCircle *>(c.Shape);
        if (!shape) {
            shape = new TAddressCircle(panelAddresses, c.Address);
            c.Shape = shape;
        }
        shape->setToolTip(c.Address);
        shape->Movable = editable_;
        shape->OnMoved = [this, i](QPoint centre) {
            // The square's centre lies 3 pixels right of and below its place.
            const QPoint device = body_.topLeft() - origin();
            MoveCircle(i, centre - device - QPoint(3, 3));
        };
        shape->show();
    }
    // New and kept circles are moved to their offsets at once.
    placeCircles();
}

void TDeviceCfgDialog::MoveCircle(int index, const QPoint &offset)
{
    // An index out of range is ignored.
    if (index < 0 || index >= int(circles_.size()))
        return;
    circles_[size_t(index)].Offset = offset;
    placeCircles();
}

void TDeviceCfgDialog::placeCircles()
{
    // device is the device's top-left in panel coordinates. With origin (20,30) and the device at
    // (100,80) it is (80,50); an offset of (10,-5) gives the centre (93,48) and the top-left
    // (88,43), and the drag callback turns that centre back into (10,-5).
    const QPoint device = body_.topLeft() - origin();
    for (const TCircle &c : circles_) {
        if (!c.Shape)
            continue;
        const QPoint centre = device + c.Offset + QPoint(3, 3);
        c.Shape->move(centre - QPoint(kCircle / 2, kCircle / 2));
    }
}

void TDeviceCfgDialog::editAddresses()
{
    // In view-only mode the text stays as it is. On OK the text is replaced by the edited list,
    // and textChanged then syncs the circles.
    if (!editable_)
        return;
    TAddresses list;
    list.SetAddressesFromStr(edAddresses->text());
    if (AddressesUnit::ChangeData(list))
        edAddresses->setText(list.GetAddressesAsStr());
}

bool TDeviceCfgDialog::eventFilter(QObject *watched, QEvent *event)
{
    // origin() depends on the panel size, so the picture and the circle positions are both redone
    // on each resize; the event is then passed on.
    if (watched == panelAddresses && event->type() == QEvent::Resize) {
        renderPanel();
        placeCircles();
    }
    return QDialog::eventFilter(watched, event);
}

void TDeviceCfgDialog::Store(TDevice &device) const
{
    device.Name = edName->toPlainText().trimmed();
    device.Image = edImageFileName->FileName();
    device.Hint = HintEditor->TagText();
    const TGroup *group = SelectedGroup();
    // When no type is selected, -1 is stored as the group ID.
    device.GroupID = group ? group->ID : -1;
    device.Address = edAddress->text().trimmed();
    device.MapFile = edMapFile->FileName();
    // The addresses are rebuilt from the text. Each then takes the offset of the first circle with
    // the same address, letter case ignored, or (0,0) when there is none.
    device.Addresses.SetAddressesFromStr(edAddresses->text());
    for (TAddress *a : device.Addresses) {
        a->X = 0;
        a->Y = 0;
        for (const TCircle &c : circles_)
            if (c.Address.compare(a->Address, Qt::CaseInsensitive) == 0) {
                a->X = c.Offset.x();
                a->Y = c.Offset.y();
                break;
            }
    }
    // A port, typed or chosen as an entry, is read from its trailing digits; text without digits
    // stores the default port.
    device.Port = DeviceCfgUnit::TextToPort(edPort->currentText());
    device.UserName = edUserName->text();
    // The password is written only after the user typed in the field; otherwise the stored one
    // stays, although the field shows the mark.
    if (passwordEdited_)
        device.SetPassword(edPassword->text());
    device.Params = edParameters->text();
}

namespace DeviceCfgUnit {

bool Configure(TDevice &device, bool focusName)
{
    // A device whose Map() is not a TMap gives a null map: the picture then shows only the
    // background, and the final OnChanged is skipped.
    TMap *map = dynamic_cast<TMap *>(device.Map());
    const bool editable = ObjectDialog::CanEdit(map);
    TDeviceCfgDialog form(QtUiHostParent());
    form.Load(device, map, editable);
    // focusName always opens the first page; otherwise the page saved at the last close is
    // restored.
    if (focusName) {
        form.PageControl->setCurrentIndex(0);
        form.edName->setFocus();
    } else {
        form.PageControl->setCurrentIndex(g_lastPage);
    }
    LockUnit::Process(&form);
    const bool ok = form.exec() == QDialog::Accepted;
    // The page is saved on Cancel too, so the next dialog opens on the same page.
    g_lastPage = form.PageControl->currentIndex();
    // In view-only mode even an accepted dialog changes nothing and returns false.
    if (!ok || !editable)
        return false;
    form.Store(device);
    // After Store, the device, its map and the main window are brought up to date, and a probe
    // runs when the device needs one and the hook is set.
    device.Update();
    MapsUnit::UpdateDeviceMap(device);
    if (IMainWindow *window = MapHooks::MainWindow())
        window->OnGroupOrDeviceChanged();
    if (device.NeedProbe() && SettingsDialogs::ProbeSelected)
        SettingsDialogs::ProbeSelected();
    if (map)
        map->OnChanged();
    return true;
}

} // namespace DeviceCfgUnit

#pragma once
// The properties of a device: its name and hint, its type, and the fields
// its type uses (address, sub-map, extra addresses placed around it on the
// map, and what the type's probe plug-in asks for).
#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDevice;
class TFileEdit;
class TGroup;
class THintEditor;
class TMap;
class TMyComboEdit;
class TMyPanel;

class TDeviceCfgDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDeviceCfgDialog(QWidget *parent = nullptr);

    QTabWidget *PageControl;
    QWidget *tsDescription;
    QWidget *tsType;
    QPlainTextEdit *edName;
    THintEditor *HintEditor;
    TFileEdit *edImageFileName;
    QComboBox *edGroups;
    QToolButton *btCfgType;
    QLineEdit *edAddress;
    TFileEdit *edMapFile;
    TMyComboEdit *edAddresses;
    QComboBox *edPort;
    QToolButton *btEditPorts;
    QLineEdit *edUserName;
    QLineEdit *edPassword;
    QLineEdit *edParameters;
    QPushButton *btBind;
    QLabel *lbShowAddressesHint;
    QLabel *lbShowAddressesHint2;
    TMyPanel *panelAddresses;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // map: the device's own map (its picture is shown around the extra
    // addresses); editable False makes the dialog view only.
    void Load(const TDevice &device, TMap *map, bool editable);
    void Store(TDevice &device) const;
    // Shows the rows the selected type uses.
    void LayoutTypePage();
    const TGroup *SelectedGroup() const;
    bool PasswordEdited() const { return passwordEdited_; }

    // An extra address's square as a circle on the picture: where it is
    // relative to the device.
    struct TCircle {
        QString Address;
        QPoint Offset;
        QWidget *Shape = nullptr;
    };
    const std::vector<TCircle> &Circles() const { return circles_; }
    // Moves a circle as a drag would (offset relative to the device).
    void MoveCircle(int index, const QPoint &offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void editAddresses();
    void syncCircles();
    void placeCircles();
    void renderPanel();
    QPoint origin() const;

    QFormLayout *typeRows_ = nullptr;
    QWidget *portRow_ = nullptr;
    QWidget *typeRow_ = nullptr;
    TMap *map_ = nullptr;
    QRect body_;
    bool editable_ = true;
    bool passwordEdited_ = false;
    std::vector<TCircle> circles_;
    QPixmap picture_;
};

namespace DeviceCfgUnit {

// The dialog on a device (view only unless the device's map is in edit
// mode). focusName opens the description with the focus on the name;
// otherwise the page last left open in this run. True on OK: the device is
// then changed, brought up to date on its map, probed at once when it is to
// be probed, and an undo step is recorded.
bool Configure(TDevice &device, bool focusName);

// A port text: the trailing decimal digits of the trimmed text (entries of
// the services file end in their port); the default device port without digits or above 65535.
quint16 TextToPort(const QString &text);
// The first entry that reads as the port, else the port in decimal.
QString PortToText(quint16 port, const QStringList &entries);
// The lines of "Plugins/Connect/Services.txt", without empty ones.
QStringList ServiceEntries();

} // namespace DeviceCfgUnit

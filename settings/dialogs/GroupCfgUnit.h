#pragma once
// The properties of a device type: how its devices are probed, how they are
// drawn, their pictures and their default external command.
#include <QDialog>

class IPluginInfo;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TFileEdit;
class TGroup;
class TMyComboEdit;
class TMyImage;

class TCfgGroupForm : public QDialog {
    Q_OBJECT
public:
    explicit TCfgGroupForm(QWidget *parent = nullptr);

    QLineEdit *edName;
    QRadioButton *cbAlwaysON;
    QRadioButton *cbBind;
    QRadioButton *cbPlugin;
    TMyComboEdit *edPlugin;
    QCheckBox *cbShowNameOnToTheRight;
    QCheckBox *cbOpenAnotherMapByDblClick;
    QCheckBox *cbParticipatesInScanning;
    QCheckBox *cbShowHints;
    TFileEdit *edMainImageFileName;
    TFileEdit *edPingImageFileName;
    TMyImage *imageMain;
    TMyImage *imagePing;
    QComboBox *edExtCmds;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    void Load(const TGroup &group);
    void Store(TGroup &group) const;
    // Chooses the probe: a plug-in, or nullptr for the built-in ping.
    void SetPlugin(IPluginInfo *plugin);
    // The menu of the built-in ping and the installed plug-ins.
    void PickPlugin();

private:
    QToolButton *speedButton(int picture, QAbstractButton *choice);
    void showPictures();
    void showPlugin(const QString &name);

    IPluginInfo *plugin_ = nullptr;
    bool pluginChosen_ = false;
};

namespace GroupCfgUnit {
// True on OK, the type then changed.
bool Configure(TGroup &group);
} // namespace GroupCfgUnit

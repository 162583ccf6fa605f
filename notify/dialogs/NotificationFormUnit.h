#pragma once
// The list of notification rules: their priority order, switching them on
// and off, deleting, editing and tying a rule to another device. Rules are
// added from the map: a device's or device type's menu opens the list with a
// new rule for it.
#include "NotificationUnit.h"

#include <QDialog>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class TNotificationForm : public QDialog {
    Q_OBJECT
public:
    explicit TNotificationForm(QWidget *parent = nullptr);

    QListWidget *edList;
    QLabel *lbRed;
    QPushButton *btAdd;
    QPushButton *btEdit;
    QPushButton *btDelete;
    QPushButton *btUp;
    QPushButton *btDown;
    QPushButton *btSelect;
    QPushButton *btChangeDevice;
    QPushButton *btOptions;
    QPushButton *cbEmailCfg;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // Copies of the rules in list order, each with its check mark.
    std::vector<std::unique_ptr<TNotification>> Copies;
    // Set by btChangeDevice: the rule whose device the next map click picks.
    bool ChangingDevice = false;

    void Fill(const std::vector<std::unique_ptr<TNotification>> &rules);
    TNotification *Selected() const;
    void btAddClick();
    void btEditClick();
    void btDeleteClick();
    void btUpClick();
    void btDownClick();
    void btSelectClick();
    void btChangeDeviceClick();
    void UpdateEnabled();
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshItem(int row);
    void move(int from, int to);
};

namespace NotifyDialogs {

// The list editor, for a device or a device type (a new rule of the
// direction when it has none yet), or for all rules. True on OK.
bool ChangeData(TDevice *device, TGroup *group, bool wakesUp);
// Whether a rule waits for a device to be picked on the map.
bool ChangingDevice();

} // namespace NotifyDialogs

#pragma once
// The pop-up message of a dispatch: its event lines in green (woke up) or red
// (went down), a top-most window near the corner of the screen that the user
// last left it in. A click on a line points its device out on the map.
#include "Join.h"
#include "NotificationUnit.h"
#include "SettingsNotice.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

class QLabel;
class QKeyEvent;

class TMessageNotificationForm : public QDialog {
    Q_OBJECT
public:
    explicit TMessageNotificationForm(QWidget *parent = nullptr);
    ~TMessageNotificationForm() override;

    QTimer *Timer1;
    std::vector<QLabel *> Labels;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void remember();
    bool remembered_ = false;
    TJoinOwner joinOwner_{"TMessageNotificationForm"};
    TSubscription<TSettingsFile> settingsNotice_{"SettingsNotice::Changed/TMessageNotificationForm::Update",
                                                 TJoinBy::Owner, SettingsNotice::Changed, "TMessageNotificationForm"};
};

namespace MessageNotificationUnit {

// Shows the window with the lines (replacing the earlier ones), or rebuilds
// it with the lines it has when lines is null.
void DoMessageNotify(const QString &caption, const std::vector<TMessageLine> *lines);
// Rebuilds an open window, forgetting devices that are gone.
void Update();
// The window while it is shown.
TMessageNotificationForm *Form();
const std::vector<TMessageLine> &MessageLines();
void Destroy();

// What a click on a line does with its device; the desktop's wiring installs
// it (show the window, select the device, point it out).
extern TJoin<void(TDevice *device)> SelectDeviceHook;

} // namespace MessageNotificationUnit

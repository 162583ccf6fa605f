#pragma once
// The main window without its widgets: the start/close flags, the order in
// which the units come up and go down, the close query, the window messages
// and the service controls. The desktop window and the headless run share it
// and differ only in the IMainView they give it.
#include "MainView.h"

#include <QObject>
#include <QString>

class MsgTransportServer;
class TInventoryAccessServer;

class TQuorvelMainCore : public QObject, public IMainWindow
{
    Q_OBJECT
public:
    // headless: no window can be shown (the service, "--headless").
    TQuorvelMainCore(IMainView *view, bool headless, QObject *parent = nullptr);
    ~TQuorvelMainCore() override;

    // Where the message socket goes; empty (the default) is the user's run folder.
    void SetRunFolder(const QString &folder) { runFolder_ = folder; }

    // Brings the units up in their fixed order and opens the first map. False
    // when the run ends here ("/updatelng").
    bool FormCreate();
    // The close query: true when the window may close; the units were then
    // torn down in their fixed order and Finished was emitted.
    bool FormCloseQuery();

    // One window message; the answer goes back to the sender.
    qint64 HandleMessage(quint32 msg, quint64 wParam, qint64 lParam);

    // The Exit command of the tray menu (also reached by the close message)
    // and of the main menu.
    void Exit2Click();
    void actExitExecute();
    // Service control (signals).
    void ServiceStop();
    void ServicePause();
    void ServiceContinue();

    void ShowAppMainForm();
    void MinimizeMainForm();

    // Starts or stops the inventory access server as "Accept" and "Port" of
    // the inventory settings say (at start-up and after the inventory options).
    void UpdateInventoryAccess();

    // Opens a map; reload reads it again when it is open already.
    void Load(const QString &fileName, bool reload);

    bool Headless() const { return headless_; }
    bool ForcedClose() const { return forcedClose_; }
    bool Hidden() const { return hidden_; }
    bool FirstRun() const { return firstRun_; }
    bool Paused() const { return paused_; }
    QString CurrentMapFileName() const { return currentMap_; }
    MsgTransportServer *Bus() const { return bus_; }
    TInventoryAccessServer *InventoryAccessServer() const { return inventoryAccessServer_; }

    // IMainWindow
    void OnGroupOrDeviceChanged() override {}
    void SuperSelectDevice(TDevice *) override {}
    void Status(const QString &text) override;
    void DrawOnBitmap() override {}
    void UpdateActionsState() override {}

signals:
    // The close went through; the application may quit.
    void Finished();

protected:
    // The global hot key arrives as an event.
    bool event(QEvent *e) override;

private:
    void InitMinimizedState();
    void GeneralInit();
    // What the settings keep of the running window: the current map with its
    // appearance and edit mode, the window's place.
    void PutStateIntoSettings();
    void StartBus();
    // Close requests run from the event loop, after open dialogs were dismissed.
    void RequestClose();
    void RunClose();
    void OpenHandedOverFile();

    IMainView *view_;
    MsgTransportServer *bus_;
    TInventoryAccessServer *inventoryAccessServer_;
    QString runFolder_;
    bool headless_;
    bool forcedClose_ = false;
    bool hidden_ = true;
    bool firstRun_ = false;
    bool paused_ = false;
    bool closeMessageSeen_ = false;
    bool hotKeyRegistered_ = false;
    QString currentMap_;
};

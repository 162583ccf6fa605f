#pragma once
// The tray icon as a model: whether it shows, which picture list, which
// picture and how fast it cycles, from the state of the window, of probing
// and of the share watcher. The desktop window shows the model through the
// system tray where there is one; without a tray (headless, offscreen) the
// model still follows the program, so its rules are tested without a desktop.
#include <QImage>
#include <QList>
#include <QString>

struct TTrayInputs {
    // The desktop offers a tray at all.
    bool TrayAvailable = false;
    // Settings "ShowTrayIcon" and "MinimizeInTray".
    bool ShowTrayIcon = true;
    bool MinimizeInTray = true;
    // The window is in the tray or minimised.
    bool Hidden = true;
    // A notification asked for the animation and the window was not shown since.
    bool NotifyAnimation = false;
    // A probe cycle runs.
    bool Pinging = false;
    bool Paused = false;
    // The share watcher's tray flags and its kick status (2: everybody).
    bool OpenFiles = false;
    bool Connections = false;
    int KickStatus = 0;
};

class TTrayModel {
public:
    enum class TList { Main, Notify, Ping };

    // The pixels of exactly this colour, opaque, are the ones the probing
    // animation turns into holes.
    static constexpr QRgb Yellow = 0xFFFFFF00u;
    static constexpr int FrameCount = 6;
    static constexpr int NotifyIntervalMs = 500;
    static constexpr int PingIntervalMs = 200;

    // With the program's own pictures.
    TTrayModel();

    // The state pictures: 0 quiet, 1 connections, 2 open files, 3 kick
    // everybody, and 4 to 7 the same while probing is paused.
    QList<QImage> IconsMain;
    // The frames of the notification animation.
    QList<QImage> IconsNotify;
    // The frames of the probing animation, built from a state picture.
    const QList<QImage> &IconsPing() const { return iconsPing_; }

    // The state picture index the inputs ask for.
    static int BaseIndex(const TTrayInputs &in);
    void Update(const TTrayInputs &in);
    // Builds the probing frames from the state picture base, unless they
    // were last built from that one.
    void UpdateIconsPing(int base);

    bool Visible() const { return visible_; }
    TList List() const { return list_; }
    // The picture shown when the list does not cycle, else the first frame.
    int Index() const { return index_; }
    // 0 when the list does not cycle.
    int IntervalMs() const { return intervalMs_; }
    // The list in use.
    const QList<QImage> &Pictures() const;
    // The picture at Index of the list in use; a null image when none.
    QImage Picture() const;

    // The tooltip: the window title with the share watcher's summary.
    QString Hint;

private:
    QList<QImage> iconsPing_;
    int lastPingBase_ = -1;
    bool visible_ = false;
    TList list_ = TList::Main;
    int index_ = 0;
    int intervalMs_ = 0;
};

// The program's pictures, drawn here rather than shipped as files: a screen
// whose yellow face the probing animation empties band by band, a mark at
// its right for the share watcher's state, two bars while paused.
namespace TrayPictures {
QImage StatePicture(int index);
QList<QImage> StatePictures();
QList<QImage> NotifyFrames();
} // namespace TrayPictures

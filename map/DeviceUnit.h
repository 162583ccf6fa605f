#pragma once
// Devices: the monitored things on a map, their identity and settings (map
// file), their last state (alive flag, status, notification state), their
// geometry with the caption, and the ID-sorted device list of one map,
// which hands out IDs and derives the state of devices bound to others.
#include "AddressesUnit.h"
#include "GrObjectUnit.h"
#include "Join.h"
#include "OwnedList.h"
#include "RuleID.h"

#include <QColor>
#include <QStaticText>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class TAppearance;
class TGroup;
class TMyAnimator;
class TMyIniFile;
class TDevices;

// How the map drawing has set the canvas up for device captions: the name
// colour of the pass (alive or down devices), the frame colour of selected
// devices, and the name font's ascent: a caption line's baseline lies that
// far below its top (the text measurer's line height is the font's height).
struct TDevicePaint {
    QColor Text;
    QColor Frame;
    int Ascent = 0;
};

// The map a device list belongs to, as its devices need it. A device asks
// its own map, not the one on screen: maps that are not shown are loaded
// and updated too, each with its own name font and lines.
class IDeviceMap {
public:
    virtual ~IDeviceMap() = default;
    // What the device captions are measured with.
    virtual const TAppearance &DeviceAppearance() const = 0;
    // Moves the line ends attached to the device of that ID by dx, dy.
    virtual void MoveLineEnds(int deviceID, int dx, int dy) = 0;
};

// The port of a device whose map names none (the plug-ins' probes use it).
constexpr quint16 kDefaultDevicePort = 139;

class TDevice : public TGrObject {
public:
    TDevice() = default;

    bool Visited = false; // scratch mark of the bound-state walk
    int Left = 0;
    int Top = 0;
    int Width = 20;
    int Height = 20;
    int CaptionLeft = 0;
    int CaptionTop = 0;
    int CaptionWidth = 0;
    int CaptionHeight = 0;
    TGroup *Group = nullptr; // found by GroupID; relinked whenever types change
    int GroupID = -1;
    int ID = -1;
    QString Name;    // caption template; "%Address" stands for the address
    QString Caption; // Name with "%Address" replaced
    QString Address;
    QString Hint;
    QString Image;
    QString MapFile;
    TAddresses Addresses;
    // The open map named by MapFile, by its sequence number (-1 none), so a
    // closed map never leaves a dangling reference.
    int SubMap = -1;
    quint16 Port = kDefaultDevicePort;
    QString UserName;
    QString Params;
    bool Alive = false;
    QString StatusText;
    quint8 NotifyState = 0; // 0 no result, 1 stable, 2 verifying, 3 confirmed
    int VerifyCounter = 0;
    TRuleID PendingRule = TRuleID::None;
    std::vector<TRuleID> Rules;
    // The devices this one takes its state from, by ID: looked up on each
    // use, so deleting a device or restoring a snapshot never dangles.
    std::vector<int> BindedDevices;
    QString Binded; // as read from the map file, until LinkBinded
    bool ShowAsBinded = false;
    bool SuspendPing = false;

    // The plain password. The enciphered text read from the map file is
    // kept and written back unchanged until the password is edited, so a
    // map saved on another installation keeps what it had.
    const QString &Password() const { return plainPassword_; }
    const QString &StoredPassword() const { return storedPassword_; }
    void SetPassword(const QString &password);
    // True when a stored text did not decipher here.
    bool SetStoredPassword(const QString &stored);

    // Kind tests (PollMode 0 always on, 1 bound, 2 probed).
    bool NeedPing() const;
    bool NeedProbe() const;
    bool HasState() const;
    bool IsBindedKind() const;
    bool HasAddresses() const;
    bool CanOpenMap() const;
    bool CanSuspendPing() const;
    bool CanScan(bool includeDown) const;
    bool CanPing() const { return NeedPing(); }
    bool CanOpen() const { return CanPing() || CanOpenMap(); }
    bool IsPlainAddress() const;
    bool IsWebAddress() const;
    bool HasNotifications() const;

    void LinkGroup();
    void UpdateCaption();
    void Update();
    // Measures the caption with the appearance of the device's map (the
    // global default for a device on no map).
    void UpdateCaptionRect();
    void SetPos(int x, int y);
    // Positions the device and, while lines follow devices, drags the line
    // ends attached to it on its own map.
    void SetPosLinked(int x, int y);
    // The map whose device list holds the device; nullptr when none does.
    IDeviceMap *Map() const { return ownerMap_; }
    void ArrangeLeft(int x);
    void ArrangeTop(int y);

    // Opens the address: a web address (http, https, ftp; "www." as http) in
    // the browser, a plain host name or IPv4 address as its shares
    // ("smb://<address>/"). Any other address is refused with an error box, so
    // that a map file can never make the opener start something else. False
    // when nothing was opened.
    bool Open() const;
    // The address handed to the file manager or the chat program (installed
    // hand-offs; nothing happens without one).
    void OpenInTotalCmd() const;
    void OpenInFAR() const;
    void SelectInLumchat() const;
    // The device properties dialog, installed by the unit that builds it;
    // False (no change) while none is installed. focusName opens it on the
    // description with the focus on the name.
    bool Configure(bool focusName = false);
    // The desktop's wiring installs it (SettingsDialogs::Install).
    static TJoin<bool(TDevice &, bool focusName)> ConfigureHook;

    QString GetCaptionText() const;
    QString GetFullCaption() const;
    QString GetHint() const;
    // The last probe's status text as it may leave the map (a log, a
    // journal): a plug-in's placeholders filled in and its hint tags
    // removed, so it reads as the hint shows it.
    QString GetPlainStatusText() const;
    QString GetBindedIDs() const;
    // Resolves Binded against the list: numbers naming another device of the
    // list, each once; then clears Binded.
    void LinkBinded(const TDevices &devices);

    // The picture of the present state: the type's alive picture while
    // alive, else its down picture; nullptr without a type. It may hold no
    // picture (none named, or the file unreadable).
    TMyAnimator *StatePicture() const;
    // Frame of a selected or bound-marked device, caption, picture and the
    // suspend marker, shifted by dx, dy. The canvas font is the name font;
    // the pen is left in paint.Text.
    void PaintTo(QPainter &canvas, int dx, int dy, const TDevicePaint &paint) const;
    // The state squares of the extra addresses (for a device that probes
    // them), and one of them after its probe result.
    void PaintAddresses(QPainter &canvas, int dx, int dy) const;
    void PaintAddressState(QPainter &canvas, int index, int dx, int dy) const;
    // One tick of the animation at time (ms): true when the device shows
    // another frame and its body must be drawn again. Every device of the
    // type follows the first one that saw the frame change in this tick.
    bool AnimateStep(quint32 time) const;

    bool PointInImage(int x, int y) const;
    bool HitTest(int x, int y) const;
    // Index of the first extra address whose marker centre lies within
    // distance 4 of the point, -1 when none.
    int AddressAtPos(int x, int y) const;

    void SetLeft(int x) override;
    void SetTop(int y) override;
    int GetWidth() const override { return Width; }
    int GetHeight() const override { return Height; }
    int GetLeft() const override { return Left; }
    int GetTop() const override { return Top; }
    void Assign(const TGrObject &source) override;
    std::unique_ptr<TGrObject> NewCopy() const override;
    void Move(int dx, int dy) override;
    int FullLeft() const override;
    int FullWidth() const override;
    int FullHeight() const override;
    void OnSelect(int x1, int y1, int x2, int y2, bool add) override;
    void AlignCenterHor(int x) override { SetPosLinked(x - Width / 2, Top); }
    void AlignCenterVert(int y) override { SetPosLinked(Left, y - Height / 2); }
    void AlignTop(int y) override { SetPosLinked(Left, y); }
    void AlignBottom(int y) override { SetPosLinked(Left, y - Height); }
    void AlignLeft(int x) override { SetPosLinked(x, Top); }
    void AlignRight(int x) override { SetPosLinked(x - Width, Top); }

    // The device's map-file section is current in ini; position is the
    // section number (the likely place of each key).
    void Load(const TMyIniFile &ini, bool &badPassword);
    void Save(TMyIniFile &ini) const;

private:
    friend class TDevices;

    int pollMode() const;
    // A plug-in's status text with its placeholders filled in.
    QString filledStatusText() const;
    // The caption of one line as last laid out for drawing: laying text out
    // is most of the cost of drawing a map, and captions seldom change.
    // Made when first drawn: most devices of a large map never are.
    mutable std::optional<QStaticText> captionText_;
    QString plainPassword_;
    QString storedPassword_;
    IDeviceMap *ownerMap_ = nullptr;
};

// The device list of one map, ascending by ID; it owns its devices, which
// know the map as long as they are in the list.
class TDevices : private TOwnedList<TDevice> {
public:
    explicit TDevices(IDeviceMap *map = nullptr) : ownerMap_(map) {}

    int NextID = 0;
    // Set when CheckIDs assigned or repaired an ID; cleared by a saved map.
    bool IDsChanged = false;

    using TOwnedList::begin;
    using TOwnedList::Clear;
    using TOwnedList::Count;
    using TOwnedList::end;
    using TOwnedList::Get;
    using TOwnedList::IndexOf;
    // Appends; callers sort.
    TDevice *Add(std::unique_ptr<TDevice> device);
    std::unique_ptr<TDevice> Remove(TDevice *device);
    // Ascending by ID, equal IDs in their present order.
    void Sort();
    // Binary search; nullptr when absent.
    TDevice *FindByID(int id) const;
    // NextID, advanced. Past the largest 32-bit value the smallest unused
    // ID is given instead, so IDs stay unique on any map.
    int NewID();
    void CheckIDs();
    // Derives the state of bound-kind devices from the probed devices they
    // are bound to, directly or through other bound-kind devices.
    void UpdateBindedStates(bool notifyFlipped);

private:
    IDeviceMap *ownerMap_;
};

namespace DeviceUnit {
// Line ends follow the devices they are attached to (main setting "LinkLines").
bool &LinkLines();
// The device of the pop-up menu: its ID and extra-address index (-1 none).
struct TPopup {
    int DeviceID = -1;
    int AddressIndex = -1;
};
TPopup &Popup();

// The programs a device address is handed to. They live in a unit above the
// map; the core's wiring installs them.
extern TJoin<void(const QString &address)> TotalCmdHandOff;
extern TJoin<void(const QString &address)> FARHandOff;
extern TJoin<void(const QString &address)> LumchatHandOff;
} // namespace DeviceUnit

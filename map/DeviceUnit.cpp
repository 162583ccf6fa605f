/*
 * Covers one device drawn on a map and the list that owns a map's devices. A device's behaviour
 * follows the poll mode of its linked group. Mode 1 devices take their up/down state from the
 * devices they are bound to, and mode 2 devices are probed. The device also keeps its caption
 * geometry and the picture and address dots it draws, answers hit tests, and loads and saves its
 * keys. TDevices keeps its devices sorted by ID, because FindByID searches in sorted order. It
 * hands out new IDs and repairs missing or duplicate ones. It then carries states through chains
 * of binded-kind devices. Call LinkGroup (through Update) after Load, and call LinkBinded only on
 * a sorted list.
 */
#include "DeviceUnit.h"

#include "AnimatorUnit.h"
#include "AppearanceUnit.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "Join.h"
#include "LanguageUnit.h"
#include "UiHost.h"
#include "QtConvertUnit.h"
#include "GroupUnit.h"
#include "HintDataUnit.h"
#include "MainWindowHooks.h"
#include "MapDrawUnit.h"
#include "MapIndexUnit.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "PasswordUnit.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace DeviceUnit {

// When true, moving a device through SetPosLinked also moves the line ends attached to it.
bool &LinkLines()
{
    static bool linkLines = true;
    return linkLines;
}

// Filled by HitTest and AddressAtPos with the device ID and address index (-1 for the body) that
// was last found under the pointer.
TPopup &Popup()
{
    static TPopup popup;
    return popup;
}

// Hooks that other code binds; each receives the device address.
TJoin<void(const QString &address)> TotalCmdHandOff{"DeviceUnit::TotalCmdHandOff", TJoinBy::Core};
TJoin<void(const QString &address)> FARHandOff{"DeviceUnit::FARHandOff", TJoinBy::Core};
TJoin<void(const QString &address)> LumchatHandOff{"DeviceUnit::LumchatHandOff", TJoinBy::Core};

namespace {
void handOff(const TJoin<void(const QString &)> &join, const QString &address)
{
    // Does nothing when the join is unbound or the address is empty.
    const auto to = join.Function();
    if (to && !address.isEmpty())
        to(address);
}
} // namespace

} // namespace DeviceUnit

TJoin<bool(TDevice &, bool)> TDevice::ConfigureHook{"TDevice::ConfigureHook", TJoinBy::Window};

bool TDevice::Configure(bool focusName)
{
    const auto configure = ConfigureHook.Function();
    // Without a bound hook the device counts as not configured.
    return configure ? configure(*this, focusName) : false;
}

void TDevice::OpenInTotalCmd() const { DeviceUnit::handOff(DeviceUnit::TotalCmdHandOff, Address); }
void TDevice::OpenInFAR() const { DeviceUnit::handOff(DeviceUnit::FARHandOff, Address); }
void TDevice::SelectInLumchat() const { DeviceUnit::handOff(DeviceUnit::LumchatHandOff, Address); }

bool TDevice::Open() const
{
    if (Address.isEmpty())
        return false;
    QString target;
    const QString lower = Address.toLower();
    if (lower.startsWith(QLatin1String("www.")))
        target = QStringLiteral("http://") + Address;
    else if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
             || lower.startsWith(QLatin1String("ftp://")))
        target = Address;
    else if (IsPlainHostName(Address) && !Address.startsWith(QLatin1Char('-')))
        target = QStringLiteral("smb://") + Address + QLatin1Char('/');
    if (target.isEmpty()) {
        ShowError(Fmt(Msg(QStringLiteral("UnknownAddress")), Address));
        return false;
    }
    return OpenURL(target, true);
}

// ------------------------------------------------------------------ password

void TDevice::SetPassword(const QString &password)
{
    // Both forms are kept together; Save writes only the stored form.
    plainPassword_ = password;
    storedPassword_ = EncryptPassword(password);
}

bool TDevice::SetStoredPassword(const QString &stored)
{
    storedPassword_ = stored;
    plainPassword_ = DecryptPassword(stored);
    // True means stored text was present but decrypted to nothing; Load turns this into its
    // badPassword flag.
    return !stored.isEmpty() && plainPassword_.isEmpty();
}

// --------------------------------------------------------------------- kinds

int TDevice::pollMode() const { return Group ? Group->PollMode : -1; }

// With no group, pollMode is -1, so all these kind checks also test Group before trusting the
// mode.
bool TDevice::NeedPing() const { return Group && pollMode() != 1 && !Address.isEmpty(); }

bool TDevice::NeedProbe() const { return Group && pollMode() == 2 && !Address.isEmpty() && !SuspendPing; }

bool TDevice::HasState() const
{
    return Group && ((pollMode() == 2 && !Address.isEmpty()) || pollMode() == 1);
}

bool TDevice::IsBindedKind() const { return Group && pollMode() == 1; }

// Mode 1 devices neither show nor hit-test address dots, whatever the address list holds.
bool TDevice::HasAddresses() const { return Addresses.Count() > 0 && Group && pollMode() != 1; }

bool TDevice::CanOpenMap() const { return Group && Group->MapFile && !MapFile.isEmpty(); }

bool TDevice::CanSuspendPing() const { return Group && pollMode() != 0; }

bool TDevice::CanScan(bool includeDown) const { return NeedPing() && Group->Scan && (includeDown || Alive); }

bool TDevice::IsPlainAddress() const { return NeedPing() && !IsWebAddress(); }

bool TDevice::IsWebAddress() const
{
    return Address.contains(QStringLiteral("://")) || Address.left(4).toLower() == QStringLiteral("www.");
}

bool TDevice::HasNotifications() const
{
    return !Rules.empty() || PendingRule != TRuleID::None || (Group && !Group->Rules.empty());
}

// ------------------------------------------------------------ type, caption

void TDevice::LinkGroup()
{
    // Group must be set before UpdateCaption, whose %Address rule asks NeedPing.
    Group = GroupUnit::Groups().Find(GroupID);
    UpdateCaption();
    // A device that is never polled counts as up and settled, so binding chains treat it as known
    // and alive.
    if (!Group || pollMode() == 0 || Address.isEmpty()) {
        Alive = true;
        NotifyState = 1;
    }
    // A suspended flag left on a device that can no longer be suspended would keep drawing the
    // marker.
    if (!CanSuspendPing())
        SuspendPing = false;
}

void TDevice::UpdateCaption()
{
    Caption = Name;
    // The placeholder is dropped, not left literal, on devices that are not pinged.
    Caption.replace(QStringLiteral("%Address"), NeedPing() ? Address : QString());
}

void TDevice::Update()
{
    LinkGroup();
    UpdateCaptionRect();
}

void TDevice::UpdateCaptionRect()
{
    // An unowned device, such as a clipboard copy, is measured with the global default look.
    const TAppearance &appearance = ownerMap_ ? ownerMap_->DeviceAppearance() : AppearanceUnit::DefaultAppearance();
    // A caption of several lines is stored with CR LF; the CR takes no room.
    QString caption = Caption;
    caption.remove(QLatin1Char('\r'));
    const QSize extent = MapHooks::TextMeasurer().TextExtent(FontSpecToQFont(appearance.NameFont), caption);
    CaptionWidth = extent.width();
    CaptionHeight = extent.height();
    // The 20x20 box is used when no picture is loaded. Otherwise the picture gets a 3-pixel margin
    // on each side, matching where PaintTo draws it.
    Width = Height = 20;
    const TMyAnimator *picture = StatePicture();
    if (picture && picture->Loaded()) {
        Width = picture->Width() + 6;
        Height = picture->Height() + 6;
    }
    const int indent = appearance.Indent;
    // Either right of the box and centred on its height, or centred under it. Example: Left 100, a
    // 32-pixel picture (Width 38), caption width 50 and Indent 1. This gives CaptionLeft 100+19-25
    // = 94 and CaptionTop = Top+38-2.
    if (Group && Group->Right) {
        CaptionLeft = Left + Width + indent - 3;
        CaptionTop = Top + Height / 2 - CaptionHeight / 2;
    } else {
        CaptionLeft = Left + Width / 2 - CaptionWidth / 2;
        CaptionTop = Top + Height + indent - 3;
    }
    // The spatial index is marked stale whenever the rectangles change.
    MapIndex::Touch();
}

// These three give the box around picture and caption together; the caption can stick out left of
// Left when it is wider than the picture.
int TDevice::FullLeft() const { return std::min(CaptionLeft, Left); }

int TDevice::FullWidth() const
{
    if (Group && Group->Right)
        return CaptionLeft - Left + CaptionWidth;
    return std::max(CaptionWidth, Width);
}

int TDevice::FullHeight() const
{
    if (Group && Group->Right)
        return std::max(CaptionTop + CaptionHeight - Top, Height);
    return CaptionTop + CaptionHeight - Top;
}

// ------------------------------------------------------------------- drawing

TMyAnimator *TDevice::StatePicture() const
{
    if (!Group)
        return nullptr;
    // An alive device shows its group's ping picture, a down one its main picture.
    return Alive ? Group->GetGifPing() : Group->GetGifMain();
}

void TDevice::PaintTo(QPainter &canvas, int dx, int dy, const TDevicePaint &paint) const
{
    const int left = Left + dx;
    const int top = Top + dy;
    if (Selected || ShowAsBinded) {
        // A binding highlight outranks selection and is always red; the pen goes back to the text
        // colour for the caption.
        canvas.setPen(ShowAsBinded ? QColor(Qt::red) : paint.Frame);
        canvas.drawRect(left, top, Width - 1, Height - 1);
        canvas.setPen(paint.Text);
    }
    if (!Caption.isEmpty()) {
        if (!Caption.contains(QLatin1Char('\n')) && !Caption.contains(QLatin1Char('\r'))) {
            // The cached static text is rebuilt only when the caption changes, so repeated paints
            // reuse its layout.
            if (!captionText_ || captionText_->text() != Caption) {
                captionText_.emplace(Caption);
                captionText_->setTextFormat(Qt::PlainText);
            }
            // A static text is placed by the top of its line.
            canvas.drawStaticText(QPoint(CaptionLeft + dx, CaptionTop + dy), *captionText_);
        } else {
            // Line by line in the measured rectangle, centred on its width
            // unless the name stands right of the picture.
            ITextMeasurer &measurer = MapHooks::TextMeasurer();
            const QFont &font = canvas.font();
            const int lineHeight = measurer.TextHeight(font);
            QString text = Caption;
            text.remove(QLatin1Char('\r'));
            // drawText takes a baseline, so the first line starts one ascent below the caption
            // top.
            int y = CaptionTop + dy + paint.Ascent;
            const bool centred = !(Group && Group->Right);
            for (const QString &line : text.split(QLatin1Char('\n'))) {
                // Each line is centred within the width measured for the whole caption.
                const int x = centred ? CaptionLeft + (CaptionWidth - measurer.TextWidth(font, line)) / 2 : CaptionLeft;
                canvas.drawText(QPoint(x + dx, y), line);
                y += lineHeight;
            }
        }
    }
    if (const TMyAnimator *picture = StatePicture(); picture && picture->Loaded())
        picture->DrawFrame(canvas, left + 3, top + 3);
    if (SuspendPing)
        canvas.drawImage(QPoint(left + 2, top + 4), MapDraw::SuspendMarker());
}

void TDevice::PaintAddresses(QPainter &canvas, int dx, int dy) const
{
    if (!HasAddresses())
        return;
    for (int i = 0; i < Addresses.Count(); ++i)
        PaintAddressState(canvas, i, dx, dy);
}

void TDevice::PaintAddressState(QPainter &canvas, int index, int dx, int dy) const
{
    // An index outside the list draws nothing.
    const TAddress *a = Addresses.Get(index);
    if (!a)
        return;
    // Bright green for an alive address, dark red for a down one.
    canvas.setBrush(a->Alive ? QColor(0x00, 0xFF, 0x00) : QColor(0x80, 0x00, 0x00));
    canvas.drawRect(Left + a->X + dx, Top + a->Y - 1 + dy, 6, 6);
}

bool TDevice::AnimateStep(quint32 time) const
{
    TMyAnimator *picture = StatePicture();
    if (!picture || !picture->Animate)
        return false;
    // A frame already marked changed counts as a step without advancing the animation again.
    if (!picture->FrameChanged && !picture->Advance(time))
        return false;
    picture->FrameChanged = true;
    return true;
}

// ------------------------------------------------------------------ position

void TDevice::SetLeft(int x)
{
    // SetLeft, SetTop and SetPos recompute the caption from the new position, unlike Move.
    MapIndex::Touch();
    Left = x;
    UpdateCaptionRect();
}

void TDevice::SetTop(int y)
{
    MapIndex::Touch();
    Top = y;
    UpdateCaptionRect();
}

void TDevice::SetPos(int x, int y)
{
    MapIndex::Touch();
    Left = x;
    Top = y;
    UpdateCaptionRect();
}

void TDevice::SetPosLinked(int x, int y)
{
    // Taken before moving, because SetLeft and SetTop overwrite Left and Top.
    const int dx = x - Left;
    const int dy = y - Top;
    SetLeft(x);
    SetTop(y);
    // Zero movement skips the line update, as does a device with no owning map.
    if (ownerMap_ && DeviceUnit::LinkLines() && (dx != 0 || dy != 0))
        ownerMap_->MoveLineEnds(ID, dx, dy);
}

// Shifts the device so its full box starts at x. Example: Left 100, FullLeft 94 and x 50 give a
// new Left of 56.
void TDevice::ArrangeLeft(int x) { SetPosLinked(Left + x - FullLeft(), Top); }

void TDevice::ArrangeTop(int y) { SetPosLinked(Left, y); }

// Shifts the caption by the same amount instead of re-measuring, since its size does not change.
void TDevice::Move(int dx, int dy)
{
    MapIndex::Touch();
    Left += dx;
    Top += dy;
    CaptionLeft += dx;
    CaptionTop += dy;
}

void TDevice::OnSelect(int x1, int y1, int x2, int y2, bool add)
{
    // Only a box lying wholly inside the band counts; captions are not tested.
    ApplyBand(x1 <= Left && y1 <= Top && Left + Width <= x2 && Top + Height <= y2, add);
}

bool TDevice::PointInImage(int x, int y) const
{
    // True only inside the picture area, 3 pixels in from the frame.
    return x >= Left + 3 && y >= Top + 3 && x <= Left + Width - 3 && y <= Top + Height - 3;
}

bool TDevice::HitTest(int x, int y) const
{
    // Edges count as hits. A hit also records the device in Popup.
    const bool hit = x >= Left && y >= Top && x <= Left + Width && y <= Top + Height;
    if (hit)
        DeviceUnit::Popup() = {ID, -1};
    return hit;
}

int TDevice::AddressAtPos(int x, int y) const
{
    if (!HasAddresses())
        return -1;
    for (int i = 0; i < Addresses.Count(); ++i) {
        const TAddress *a = Addresses.Get(i);
        // Widened to 64 bits so that far-off coordinates cannot overflow the squared distance.
        const qint64 dx = qint64(x) - (qint64(Left) + a->X + 3);
        const qint64 dy = qint64(y) - (qint64(Top) + a->Y + 3);
        // A hit lies within a radius of 4 of the dot point (X+3, Y+3).
        if (dx * dx + dy * dy < 16) {
            DeviceUnit::Popup() = {ID, i};
            return i;
        }
    }
    return -1;
}

// --------------------------------------------------------------------- texts

QString TDevice::GetCaptionText() const
{
    QStringList parts;
    QString text = Caption;
    // CR and LF both split, empty and blank lines are dropped, and the rest is joined with "; ".
    // For example "Srv\r\n  Room 2 \r\n" gives "Srv; Room 2".
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            parts.append(t);
    }
    return parts.join(QStringLiteral("; "));
}

QString TDevice::GetFullCaption() const
{
    const QString text = GetCaptionText();
    // The address is appended unless the device is binded kind or the caption already equals it.
    if (!Address.isEmpty() && pollMode() != 1 && text != Address)
        return text + QStringLiteral(" (") + Address + QLatin1Char(')');
    return text;
}

QString TDevice::GetHint() const
{
    if (Group && !Group->ShowHints)
        return QString();
    THintData hint;
    hint.ImageFileName = Image;
    hint.Error = !Alive;
    hint.Text = Hint.isEmpty() ? Caption : Hint;
    // A mode 2 device always has a group, so Group can be used here without a check.
    if (pollMode() == 2) {
        if (Group->Plugin) {
            hint.Status = filledStatusText();
        } else {
            hint.Status = QStringLiteral("<b>") + Msg(QStringLiteral("Status")) + QLatin1Char(' ') + Address + QStringLiteral(":</b> ") + StatusText;
        }
    }
    return hint.ToHint();
}

QString TDevice::filledStatusText() const
{
    QString status = StatusText;
    // Placeholders are replaced in this order; %IP asks for the address's resolved IP.
    status.replace(QStringLiteral("%Status"), Msg(QStringLiteral("Status")));
    status.replace(QStringLiteral("%Address"), Address);
    status.replace(QStringLiteral("%Name"), Caption);
    status.replace(QStringLiteral("%IP"), MapHooks::ResolvedIP(Address));
    return status;
}

QString TDevice::GetPlainStatusText() const
{
    // Only a plug-in's texts are tag text with placeholders; the built-in
    // probe's are plain already.
    if (pollMode() == 2 && Group->Plugin)
        return PlainTagText(filledStatusText());
    return StatusText;
}

QString TDevice::GetBindedIDs() const
{
    // The ";"-joined form that Save writes and LinkBinded reads back.
    QStringList ids;
    for (int id : BindedDevices)
        ids.append(QString::number(id));
    return ids.join(QLatin1Char(';'));
}

void TDevice::LinkBinded(const TDevices &devices)
{
    BindedDevices.clear();
    QStringList tokens;
    // The text becomes a list of numeric IDs. Unparsable tokens, IDs the list does not hold, the
    // device itself and repeats of an ID are all dropped. For example "5;05;x;9" with 5 present
    // and 9 absent gives {5}. FindByID needs the list sorted.
    SplitUnique(tokens, Binded);
    // Texts that differ can name one ID ("5", "05", "+5").
    std::unordered_set<int> bound;
    for (const QString &token : tokens) {
        bool ok = false;
        int id = token.toInt(&ok);
        if (!ok)
            id = -1;
        const TDevice *target = devices.FindByID(id);
        if (target && target != this && bound.insert(id).second)
            BindedDevices.push_back(id);
    }
    // The text form lasts only until linking; afterwards BindedDevices alone holds the bindings.
    Binded.clear();
}

// ---------------------------------------------------------------------- copy

void TDevice::Assign(const TGrObject &source)
{
    const auto *src = dynamic_cast<const TDevice *>(&source);
    // A source of another object type, or the device itself, changes nothing.
    if (!src || src == this)
        return;
    MapIndex::Touch();
    Left = src->Left;
    Top = src->Top;
    Width = src->Width;
    Height = src->Height;
    CaptionLeft = src->CaptionLeft;
    CaptionTop = src->CaptionTop;
    CaptionWidth = src->CaptionWidth;
    CaptionHeight = src->CaptionHeight;
    Group = src->Group;
    GroupID = src->GroupID;
    ID = src->ID;
    Name = src->Name;
    Caption = src->Caption;
    Address = src->Address;
    Hint = src->Hint;
    Image = src->Image;
    MapFile = src->MapFile;
    Addresses = src->Addresses;
    Port = src->Port;
    UserName = src->UserName;
    Params = src->Params;
    Alive = src->Alive;
    StatusText = src->StatusText;
    Rules = src->Rules;
    BindedDevices = src->BindedDevices;
    Binded = src->Binded;
    ShowAsBinded = src->ShowAsBinded;
    SuspendPing = src->SuspendPing;
    plainPassword_ = src->plainPassword_;
    storedPassword_ = src->storedPassword_;
    // The owning map is not copied, so a copy stays unowned until TDevices::Add.
    TGrObject::Assign(source);
}

std::unique_ptr<TGrObject> TDevice::NewCopy() const
{
    auto copy = std::make_unique<TDevice>();
    // An unowned copy that keeps the source's ID; a paste renumbers it if it clashes.
    copy->Assign(*this);
    return copy;
}

// ----------------------------------------------------------------- map file

void TDevice::Load(const TMyIniFile &ini, bool &badPassword)
{
    MapIndex::Touch();
    // The group pointer is not resolved here; it takes effect after LinkGroup or Update. Binded
    // likewise stays text until LinkBinded.
    Name = ini.ReadText(QStringLiteral("Name"), QString());
    Image = ini.ReadString(QStringLiteral("Image"), QString());
    Top = ini.ReadInteger(QStringLiteral("Top"), 0);
    Left = ini.ReadInteger(QStringLiteral("Left"), 0);
    GroupID = ini.ReadInteger(QStringLiteral("Group"), -1);
    ID = ini.ReadInteger(QStringLiteral("ID"), -1);
    Address = ini.ReadString(QStringLiteral("Address"), QString());
    // Stored as 16 bits: a larger number keeps its low 16 bits.
    Port = quint16(ini.ReadInteger(QStringLiteral("Port"), kDefaultDevicePort));
    UserName = ini.ReadString(QStringLiteral("UserName"), QString());
    // The device always takes the stored text; only the caller's flag records that it did not
    // decrypt.
    if (SetStoredPassword(ini.ReadString(QStringLiteral("Password"), QString())))
        badPassword = true;
    Params = ini.ReadString(QStringLiteral("Params"), QString());
    MapFile = ini.ReadString(QStringLiteral("MapFile"), QString());
    Binded = ini.ReadString(QStringLiteral("Binded"), QString());
    Addresses.SetAddressesFromStr(ini.ReadString(QStringLiteral("Addresses"), QString()));
    Addresses.SetPositionsFromStr(ini.ReadString(QStringLiteral("AddressesPos"), QString()));
    Hint = ini.ReadText(QStringLiteral("Hint"), QString());
}

namespace {

// Empty texts are still written: the key says the device has none.
void writeTextAlways(TMyIniFile &ini, const QString &key, const QString &text)
{
    if (text.isEmpty())
        ini.WriteString(key, QString());
    else
        ini.WriteText(key, text);
}

} // namespace

void TDevice::Save(TMyIniFile &ini) const
{
    writeTextAlways(ini, QStringLiteral("Name"), Name);
    ini.WriteInteger(QStringLiteral("Left"), Left);
    ini.WriteInteger(QStringLiteral("Top"), Top);
    ini.WriteInteger(QStringLiteral("Group"), GroupID);
    ini.WriteInteger(QStringLiteral("ID"), ID);
    ini.WriteStringDef(QStringLiteral("Address"), Address, QString());
    ini.WriteIntegerDef(QStringLiteral("Port"), Port, kDefaultDevicePort);
    ini.WriteStringDef(QStringLiteral("UserName"), UserName, QString());
    ini.WriteStringDef(QStringLiteral("Password"), storedPassword_, QString());
    ini.WriteStringDef(QStringLiteral("Params"), Params, QString());
    ini.WriteStringDef(QStringLiteral("MapFile"), MapFile, QString());
    // Written from the linked IDs, so bindings that did not resolve on loading are not saved.
    if (!BindedDevices.empty())
        ini.WriteString(QStringLiteral("Binded"), GetBindedIDs());
    if (Addresses.Count() > 0) {
        ini.WriteString(QStringLiteral("Addresses"), Addresses.GetAddressesAsStr());
        ini.WriteString(QStringLiteral("AddressesPos"), Addresses.GetPositionsAsStr());
    }
    ini.WriteStringDef(QStringLiteral("Image"), Image, QString());
    writeTextAlways(ini, QStringLiteral("Hint"), Hint);
}

// ------------------------------------------------------------------- devices

TDevice *TDevices::Add(std::unique_ptr<TDevice> device)
{
    MapIndex::Touch();
    // The added device takes this list's map, so it is measured and draws with that map's
    // appearance.
    TDevice *added = TOwnedList::Add(std::move(device));
    if (added)
        added->ownerMap_ = ownerMap_;
    return added;
}

std::unique_ptr<TDevice> TDevices::Remove(TDevice *device)
{
    MapIndex::Touch();
    // The device removed loses its owner; a device not in the list gives whatever Take returns for
    // its index.
    std::unique_ptr<TDevice> out = Take(IndexOf(device));
    if (out)
        out->ownerMap_ = nullptr;
    return out;
}

void TDevices::Sort()
{
    MapIndex::Touch();
    // Stable, so devices with equal IDs keep their relative order while CheckIDs repairs them.
    StableSort([](const TDevice &a, const TDevice &b) { return a.ID < b.ID; });
}

TDevice *TDevices::FindByID(int id) const
{
    return FindSorted(id, [](const TDevice &d) { return d.ID; });
}

int TDevices::NewID()
{
    // Counts up from NextID while it stays below INT_MAX. After that it falls back to the smallest
    // non-negative ID that no device holds.
    if (NextID >= 0 && NextID < INT_MAX)
        return NextID++;
    // The counter is spent: the smallest ID no device holds.
    std::vector<int> used;
    used.reserve(size_t(Count()));
    for (const TDevice *d : *this)
        used.push_back(d->ID);
    return SmallestUnusedID(std::move(used), 0);
}

void TDevices::CheckIDs()
{
    // A map this program saved lists its devices by ascending ID: one look
    // at each settles it, and a large map is not walked again and again.
    int highest = -1;
    bool ascending = true;
    for (const TDevice *d : *this) {
        // Strictly ascending from -1 also means no negative and no repeated ID, which is why that
        // case can return early.
        ascending = ascending && d->ID > highest;
        highest = std::max(highest, d->ID);
    }
    if (highest >= 0)
        NextID = std::max(NextID, highest == INT_MAX ? INT_MAX : highest + 1);
    if (ascending)
        return;
    for (TDevice *d : *this) {
        // Only non-negative IDs are valid: every negative one is "none".
        if (d->ID < 0) {
            // A new ID is at least the raised NextID, above every existing one, so it cannot
            // create a new clash.
            d->ID = NewID();
            IDsChanged = true;
        }
    }
    Sort();
    bool renumbered = false;
    for (int i = 0; i + 1 < Count(); ++i) {
        // In a run of equal IDs each one but the last is renumbered. Three 4s keep only the last
        // as 4.
        if (Get(i)->ID == Get(i + 1)->ID) {
            Get(i)->ID = NewID();
            renumbered = true;
        }
    }
    if (renumbered) {
        IDsChanged = true;
        Sort();
    }
}

// Mode 1 devices take their up/down state from the devices they are bound to, through chains of
// other mode 1 devices.
void TDevices::UpdateBindedStates(bool notifyFlipped)
{
    // Visited is shared across all starts, so a device reached from an earlier start is not
    // grouped again.
    for (TDevice *d : *this)
        d->Visited = false;
    std::vector<TDevice *> group;
    std::vector<TDevice *> stack;
    for (TDevice *start : *this) {
        if (!start->IsBindedKind() || start->Visited)
            continue;
        // 0 all known and down, 1 undecided, 2 some up.
        int result = 0;
        group.clear();
        stack.assign(1, start);
        start->Visited = true;
        // An explicit stack: chains of any length must not exhaust the call stack.
        while (!stack.empty()) {
            TDevice *current = stack.back();
            stack.pop_back();
            group.push_back(current);
            // Bindings are followed one way, so a group holds what its start can reach.
            for (int id : current->BindedDevices) {
                TDevice *bound = FindByID(id);
                if (!bound)
                    continue;
                if (bound->IsBindedKind()) {
                    if (!bound->Visited) {
                        bound->Visited = true;
                        stack.push_back(bound);
                    }
                } else if (result == 1 || bound->NotifyState == 0 || bound->NotifyState == 2) {
                    result = 1;
                } else if (bound->Alive) {
                    result = 2;
                }
            }
        }
        // An undecided group keeps every member's current state.
        if (result == 1)
            continue;
        for (TDevice *d : group) {
            const bool alive = result == 2;
            if (d->Alive == alive)
                continue;
            d->Alive = alive;
            // Only devices whose state flipped are reported, and a suspended one never is.
            if (notifyFlipped && !d->SuspendPing)
                MapHooks::NotifyProcess(d);
        }
    }
}

#include "InventoryReceiver.h"
#include "DebugUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"

#include "ErrorsUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryWindowModel.h"
#include "MyStrUnit.h"
#include "SysUnit.h"
#include "TcpStream.h"

#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Bytes read for one peer before the others get their turn.
constexpr qsizetype kReadChunk = 64 * 1024;
constexpr int kChunksPerTurn = 4;
// A turn ends sooner when it has taken this long: backing fresh memory for a
// large text can cost far more than the copying (on a virtual machine), and
// the other peers and the program's timers wait for the turn to end.
constexpr qint64 kTurnNs = 2000000;
// When the system has no descriptor left for a newcomer.
constexpr int kAcceptRetryMs = 100;

// How often peers held back while the store catches up are looked at.
constexpr int kResumeMs = 20;

using TcpStream::TWaiting;

// The store's own ending of a received text's merge, on the main thread.
void ProcessInventoryStrProm(TInventoryData *record, const QString &peer)
{
    if (record)
        std::fprintf(stderr, "Inventory of %s received from %s\n", qPrintable(record->HostName()), qPrintable(peer));
    // The open inventory window shows what arrived, and records no longer
    // needed leave memory.
    InventoryWindowModel::ReceivedInventoryMerged(record);
}

} // namespace

namespace InventoryAccess {

TJoin<InventoryMergeUnit::TMergedHandler(const TReceiveBuffer &text, const QString &peer)> MergeWatch{
    "InventoryAccess::MergeWatch", TJoinBy::Tests};

TInventoryAccessSettings ReadSettings()
{
    TInventoryAccessSettings settings;
    const TInventoryOptions options = InventoryConfigUnit::ReadConfigKeys();
    settings.Accept = options.Accept;
    if (options.Port >= 0 && options.Port <= 65535)
        settings.Port = options.Port;
    return settings;
}

} // namespace InventoryAccess

struct TInventoryAccessServer::TPeer {
    int Fd = -1;
    QSocketNotifier *Notifier = nullptr;
    QTimer *Idle = nullptr;
    // The text so far; made with its first bytes.
    std::shared_ptr<TReceiveBuffer> Text;
    qsizetype Size = 0;
    // The memory its text holds, as counted in buffered_.
    qsizetype Held = 0;
    // Not read while the store has too much of its address waiting: since
    // when, on clock_, and how long it was held back before. Time held back
    // does not count against its rate.
    bool Paused = false;
    qint64 PausedAt = 0;
    qint64 PausedMs = 0;
    // When the peer was accepted or last sent something, on clock_.
    qint64 LastActivity = 0;
    // When it was accepted, on clock_, and the bytes it sent since.
    qint64 Accepted = 0;
    qint64 Received = 0;
    // When it got its place, on clock_: it was read from then on.
    qint64 Placed = 0;
    // Order of acceptance, for peers quiet since the same moment.
    quint64 Sequence = 0;
    QString Address;
};

TInventoryAccessServer::TInventoryAccessServer(QObject *parent)
    : QObject(parent), retry_(new QTimer(this)), resume_(new QTimer(this))
{
    clock_.start();
    resume_->setSingleShot(true);
    connect(resume_, &QTimer::timeout, this, &TInventoryAccessServer::resumePeers);
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, [this] {
        if (acceptNotifier_)
            acceptNotifier_->setEnabled(true);
        acceptPending();
    });
}

TInventoryAccessServer::~TInventoryAccessServer()
{
    StopFollowingSettings();
    close();
}

void TInventoryAccessServer::FollowSettings()
{
    StopFollowingSettings();
    settingsNotice_.Subscribe([this](TSettingsFile file) {
        // The program's settings hold neither "Accept" nor the port, and the
        // inventory window saves its own state often.
        const TSettingsChanges &changes = SettingsNotice::Changes(file);
        if (file == TSettingsFile::Inventory && !IsClosing() &&
            (changes.Touches(u"Config", u"Accept") || changes.Touches(u"Config", u"Port")))
            UpdateInventoryAccess();
    });
    UpdateInventoryAccess();
}

void TInventoryAccessServer::StopFollowingSettings()
{
    settingsNotice_.Unsubscribe();
}

void TInventoryAccessServer::UpdateInventoryAccess()
{
    const TInventoryAccessSettings settings = InventoryAccess::ReadSettings();
    if (!settings.Accept) {
        close();
        return;
    }
    const auto port = quint16(settings.Port);
    // Peers being read keep their connections when nothing changed.
    if (isListening() && requestedPort() == port)
        return;
    if (!listen(port))
        AddError(Fmt(Msg(QStringLiteral("InventoryPortNotOpened")), settings.Port, errorString()));
}

qsizetype TInventoryAccessServer::textBytes() const
{
    qsizetype bytes = 0;
    for (const auto &[fd, peer] : peers_)
        bytes += peer->Size;
    return bytes;
}

void TInventoryAccessServer::setIdleTimeout(int ms)
{
    idleTimeoutMs_ = ms > 0 ? ms : kIdleTimeoutMs;
}

bool TInventoryAccessServer::listen(quint16 port, const QHostAddress &address)
{
    close();
    error_.clear();
    bool isIPv4 = false;
    const quint32 host = address.toIPv4Address(&isIPv4);
    if (!isIPv4) {
        error_ = QStringLiteral("%1 is no IPv4 address").arg(address.toString());
        return false;
    }
    quint16 bound = 0;
    const int fd = TcpStream::ListenIPv4(host, port, &bound);
    if (fd < 0) {
        error_ = SysErrorText(errno);
        return false;
    }
    listenFd_ = fd;
    requestedPort_ = port;
    port_ = bound;
    acceptNotifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, &TInventoryAccessServer::acceptPending);
    return true;
}

void TInventoryAccessServer::close()
{
    retry_->stop();
    if (acceptNotifier_) {
        acceptNotifier_->setEnabled(false);
        acceptNotifier_->deleteLater();
        acceptNotifier_ = nullptr;
    }
    if (listenFd_ >= 0) {
        TcpStream::Close(listenFd_);
        listenFd_ = -1;
    }
    port_ = 0;
    for (const std::unique_ptr<TPeer> &peer : waiting_)
        TcpStream::Close(peer->Fd);
    waiting_.clear();
    while (!peers_.empty())
        take(peers_.begin()->first);
}

void TInventoryAccessServer::Drain(int budgetMs)
{
    Trace("IA.TIAS.Drain");
    QElapsedTimer clock;
    clock.start();
    retry_->stop();
    if (acceptNotifier_)
        acceptNotifier_->setEnabled(false);
    // Every sender that has connected is read: the ones with a place, the
    // ones waiting for it, and the ones still in the system's queue.
    std::vector<std::unique_ptr<TPeer>> left;
    while (std::unique_ptr<TPeer> peer = acceptOne())
        left.push_back(std::move(peer));
    for (std::unique_ptr<TPeer> &peer : waiting_)
        left.push_back(std::move(peer));
    waiting_.clear();
    for (auto &[fd, peer] : peers_) {
        unwatch(*peer);
        left.push_back(std::move(peer));
    }
    peers_.clear();
    const auto name = [](const TPeer &peer) {
        AddStopError(QStringLiteral("An inventory being received from %1 was not kept: the program stopped before its "
                                    "sender had sent all of it; it is kept when sent again")
                         .arg(peer.Address));
    };
    // Read until each sender has closed, or the time is up.
    char buffer[kReadChunk];
    while (!left.empty()) {
        const qint64 remaining = budgetMs - clock.elapsed();
        if (remaining <= 0)
            break;
        std::vector<int> fds;
        for (const std::unique_ptr<TPeer> &peer : left)
            fds.push_back(peer->Fd);
        std::vector<bool> ready;
        if (TcpStream::WaitReadable(fds, ready, int(std::min<qint64>(remaining, 100))) < 0 && errno != EINTR)
            break;
        for (size_t i = fds.size(); i-- > 0;) {
            if (!ready[i])
                continue;
            TPeer &peer = *left[i];
            bool done = false;
            for (;;) {
                const ssize_t n = TcpStream::Read(peer.Fd, buffer, sizeof buffer);
                if (n > 0) {
                    // Held to the same bounds as while running.
                    if (peer.Size + n > kMaxTextBytes || buffered_ + growth(peer, n) > kMaxBufferedBytes ||
                        !keep(peer, buffer, qsizetype(n))) {
                        name(peer);
                        done = true;
                        break;
                    }
                    continue;
                }
                if (n == 0) {
                    if (peer.Text)
                        handOver(std::move(peer.Text), peer.Address);
                    done = true;
                } else if (errno == EINTR) {
                    continue;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    if (peer.Size > 0)
                        name(peer);
                    done = true;
                }
                break;
            }
            if (done) {
                buffered_ -= peer.Held;
                TcpStream::Close(peer.Fd);
                left.erase(left.begin() + qsizetype(i));
            }
        }
    }
    for (const std::unique_ptr<TPeer> &peer : left) {
        if (peer->Size > 0)
            name(*peer);
        buffered_ -= peer->Held;
        TcpStream::Close(peer->Fd);
    }
    close();
}

std::unique_ptr<TInventoryAccessServer::TPeer> TInventoryAccessServer::acceptOne()
{
    if (listenFd_ < 0)
        return nullptr;
    QString address;
    const int fd = TcpStream::AcceptIPv4(listenFd_, &address);
    if (fd < 0)
        return nullptr;
    auto peer = std::make_unique<TPeer>();
    peer->Fd = fd;
    peer->Address = address;
    peer->LastActivity = peer->Accepted = clock_.elapsed();
    peer->Sequence = ++accepted_;
    return peer;
}

void TInventoryAccessServer::acceptPending()
{
    Trace("IA.TIAS.acceptPending");
    // Newcomers that found no place go first, in the order they came.
    while (!waiting_.empty() && place(waiting_.front()))
        waiting_.pop_front();
    while (listenFd_ >= 0 && waiting_.size() < size_t(kMaxConnections)) {
        std::unique_ptr<TPeer> peer = acceptOne();
        if (!peer) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                acceptNotifier_->setEnabled(false);
                retry_->start(kAcceptRetryMs);
                return;
            }
            break;
        }
        // One from an address holding fewer places than another gets one at
        // once; the others wait, accepted but unread, in the order they came.
        if (!place(peer))
            waiting_.push_back(std::move(peer));
    }
    if (waiting_.empty())
        return;
    // Beyond them newcomers wait in the system's queue.
    if (acceptNotifier_ && waiting_.size() >= size_t(kMaxConnections))
        acceptNotifier_->setEnabled(false);
    if (!retry_->isActive())
        retry_->start(int(std::clamp<qint64>(makeRoomWait_, 1, kFairGraceMs)));
}

bool TInventoryAccessServer::place(std::unique_ptr<TPeer> &peer)
{
    makeRoomWait_ = 0;
    if (int(peers_.size()) >= kMaxConnections) {
        const qint64 wait = makeRoom();
        // Still full: the places are shared out by address.
        if (wait > 0 && !makeFairRoom(*peer)) {
            makeRoomWait_ = wait;
            return false;
        }
    }
    const int fd = peer->Fd;
    peer->Placed = clock_.elapsed();
    peer->Notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(peer->Notifier, &QSocketNotifier::activated, this, [this, fd] { InventoryAccessServerExecute(fd); });
    peer->Idle = new QTimer(this);
    peer->Idle->setSingleShot(true);
    connect(peer->Idle, &QTimer::timeout, this, [this, fd] { drop(fd, TDropped::TimedOut); });
    restartIdle(*peer);
    peers_[fd] = std::move(peer);
    return true;
}

bool TInventoryAccessServer::makeFairRoom(const TPeer &newcomer)
{
    const qint64 now = clock_.elapsed();
    QHash<QString, int> places;
    for (const auto &[fd, peer] : peers_)
        ++places[peer->Address];
    int most = 0;
    for (const int n : std::as_const(places))
        most = std::max(most, n);
    const int mine = places.value(newcomer.Address);
    const auto older = [](const TPeer *a, const TPeer *b) {
        return !b || a->Accepted < b->Accepted || (a->Accepted == b->Accepted && a->Sequence < b->Sequence);
    };
    const TPeer *victim = nullptr;
    if (mine < most && most >= 2) {
        // An address holding more places than the newcomer's gives one up.
        for (const auto &[fd, peer] : peers_) {
            if (places.value(peer->Address) == most && older(peer.get(), victim))
                victim = peer.get();
        }
    } else if (mine >= most) {
        // The newcomer's address holds as many as any: it takes turns with
        // itself.
        for (const auto &[fd, peer] : peers_) {
            if (peer->Address == newcomer.Address && now - peer->Accepted >= kFairGraceMs && older(peer.get(), victim))
                victim = peer.get();
        }
    } else {
        victim = slowestOfAge(now);
    }
    if (!victim)
        return false;
    drop(victim->Fd, TDropped::ForRoom);
    return true;
}

const TInventoryAccessServer::TPeer *TInventoryAccessServer::slowestOfAge(qint64 now) const
{
    // Bytes a second since it was accepted: bytes sent while it waited for
    // its place are read in a burst once it has one, and count for the time
    // they took to come.
    const auto rate = [now](const TPeer &peer) {
        return double(peer.Received) * 1000.0 / double(std::max<qint64>(now - peer.Accepted - peer.PausedMs, 1));
    };
    // Only peers that have been read for a while: the rate of one just
    // placed says little yet.
    const auto old = [now](const TPeer &peer) { return now - peer.Placed >= kFairGraceMs; };
    double sum = 0;
    int count = 0;
    for (const auto &[fd, peer] : peers_) {
        if (old(*peer) && !peer->Paused) {
            sum += rate(*peer);
            ++count;
        }
    }
    const TPeer *slowest = nullptr;
    double slowestRate = 0;
    for (const auto &[fd, peer] : peers_) {
        if (!old(*peer) || peer->Paused)
            continue;
        const double r = rate(*peer);
        if (r * count < sum && (!slowest || r < slowestRate || (r == slowestRate && peer->Sequence < slowest->Sequence))) {
            slowest = peer.get();
            slowestRate = r;
        }
    }
    return slowest;
}

qint64 TInventoryAccessServer::deadline(const TPeer &peer) const
{
    return peer.Accepted +
           std::min<qint64>(kMaxConnectionMs, kDeadlineBaseMs + peer.Received * 1000 / kDeadlineBytesPerSecond);
}

void TInventoryAccessServer::restartIdle(TPeer &peer)
{
    const qint64 left = deadline(peer) - clock_.elapsed();
    peer.Idle->start(int(std::clamp<qint64>(std::min<qint64>(left, idleTimeoutMs_), 0, idleTimeoutMs_)));
}

qint64 TInventoryAccessServer::makeRoom()
{
    const qint64 now = clock_.elapsed();
    const TPeer *quietest = nullptr;
    const TPeer *oldestSlow = nullptr;
    qint64 soonest = std::numeric_limits<qint64>::max();
    std::vector<int> ended;
    for (const auto &[fd, peer] : peers_) {
        // Held back by the store, not by its sender: neither quiet nor slow,
        // and looked at again when the store may take more.
        if (peer->Paused) {
            soonest = std::min<qint64>(soonest, kResumeMs);
            continue;
        }
        // The moment its average rate falls below the minimum, were it to
        // send nothing more.
        const qint64 slowAt = peer->Accepted + peer->PausedMs +
                              std::max<qint64>(kSlowGraceMs, peer->Received * 1000 / kMinBytesPerSecond + 1);
        // Neither quiet nor slow yet: it cannot make room, and whatever waits
        // on its connection is read by its own turn. Only the others are
        // looked at, one system call each, however often newcomers come.
        if (peer->LastActivity + kQuietGraceMs > now && slowAt > now) {
            soonest = std::min(soonest, std::min(peer->LastActivity + kQuietGraceMs, slowAt) - now);
            continue;
        }
        const TWaiting waiting = TcpStream::WaitingOn(fd);
        // Its whole text is here: it is handed over, never dropped, once
        // the store takes from its address; till then it is held back.
        if (waiting == TWaiting::End) {
            if (InventoryMergeUnit::MayReceiveFrom(peer->Address)) {
                ended.push_back(fd);
            } else {
                pause(*peer);
                soonest = std::min<qint64>(soonest, kResumeMs);
            }
            continue;
        }
        // Bytes that wait unread were sent; the peer is served next.
        const bool unread = waiting == TWaiting::Bytes;
        if (unread) {
            soonest = 1;
        } else if (slowAt <= now) {
            if (!oldestSlow || peer->Sequence < oldestSlow->Sequence)
                oldestSlow = peer.get();
        } else {
            soonest = std::min(soonest, slowAt - now);
        }
        const qint64 left = peer->LastActivity + kQuietGraceMs - now;
        if (left > 0) {
            soonest = std::min(soonest, left);
            continue;
        }
        // Its bytes are here and it is served next: not quiet after all.
        if (unread)
            continue;
        if (!quietest || peer->LastActivity < quietest->LastActivity
            || (peer->LastActivity == quietest->LastActivity && peer->Sequence < quietest->Sequence))
            quietest = peer.get();
    }
    if (!ended.empty()) {
        for (const int fd : ended)
            finish(fd);
        return 0;
    }
    // A peer that trickles is never quiet for long, but it is slow.
    if (const TPeer *victim = quietest ? quietest : oldestSlow) {
        drop(victim->Fd, TDropped::ForRoom);
        return 0;
    }
    return soonest;
}

void TInventoryAccessServer::InventoryAccessServerExecute(int fd)
{
    Trace("IA.TIAS.InventoryAccessServerExecute");
    const auto it = peers_.find(fd);
    if (it == peers_.end())
        return;
    TPeer &peer = *it->second;
    // While the store has more waiting than it should take from this
    // address, the sender is held back: its bytes wait in the system, and
    // its own sends wait for room there, within its deadline.
    if (!InventoryMergeUnit::MayReceiveFrom(peer.Address)) {
        pause(peer);
        return;
    }
    char buffer[kReadChunk];
    QElapsedTimer turnTime;
    turnTime.start();
    for (int turn = 0; turn < kChunksPerTurn && (turn == 0 || turnTime.nsecsElapsed() < kTurnNs); ++turn) {
        const ssize_t n = TcpStream::Read(fd, buffer, sizeof buffer);
        if (n > 0) {
            peer.LastActivity = clock_.elapsed();
            peer.Received += n;
            if (peer.LastActivity > deadline(peer)) {
                drop(fd, TDropped::TimedOut);
                return;
            }
            restartIdle(peer);
            if (peer.Size + n > kMaxTextBytes) {
                // Merged cut, it would read as removed hardware and software.
                AddError(Fmt(Msg(QStringLiteral("InventoryTooLong")), peer.Address, kMaxTextBytes));
                drop(fd);
                return;
            }
            if (!makeBufferRoom(peer, n))
                return;
            if (!keep(peer, buffer, qsizetype(n))) {
                AddError(Fmt(Msg(QStringLiteral("InventoryTooLong")), peer.Address, peer.Size));
                drop(fd);
                return;
            }
            continue;
        }
        if (n == 0) {
            finish(fd);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            drop(fd, TDropped::Broken);
        return;
    }
}

void TInventoryAccessServer::pause(TPeer &peer)
{
    peer.Notifier->setEnabled(false);
    peer.Paused = true;
    peer.PausedAt = clock_.elapsed();
    // Not silent while held back: only its deadline runs.
    peer.Idle->start(int(std::clamp<qint64>(deadline(peer) - peer.PausedAt, 0, kMaxConnectionMs)));
    if (!resume_->isActive())
        resume_->start(kResumeMs);
}

void TInventoryAccessServer::resumePeers()
{
    bool held = false;
    for (const auto &[fd, peer] : peers_) {
        if (!peer->Paused)
            continue;
        if (InventoryMergeUnit::MayReceiveFrom(peer->Address)) {
            peer->Paused = false;
            peer->PausedMs += clock_.elapsed() - peer->PausedAt;
            restartIdle(*peer);
            peer->Notifier->setEnabled(true);
        } else {
            held = true;
        }
    }
    if (held)
        resume_->start(kResumeMs);
}

bool TInventoryAccessServer::makeBufferRoom(TPeer &reader, qsizetype more)
{
    while (buffered_ + growth(reader, more) > kMaxBufferedBytes) {
        // The peer holding the most goes: a real agent's text is small.
        const TPeer *largest = &reader;
        qsizetype most = reader.Held + growth(reader, more);
        for (const auto &[fd, peer] : peers_) {
            if (peer.get() != &reader && peer->Held > most) {
                largest = peer.get();
                most = peer->Held;
            }
        }
        const bool self = largest == &reader;
        drop(largest->Fd, TDropped::ForRoom);
        if (self)
            return false;
    }
    return true;
}

void TInventoryAccessServer::finish(int fd)
{
    Trace("IA.TIAS.finish");
    std::unique_ptr<TPeer> peer = take(fd);
    if (!peer || peer->Size == 0)
        return;
    std::shared_ptr<TReceiveBuffer> text = std::move(peer->Text);
    const QString from = peer->Address;
    peer.reset();
    handOver(std::move(text), from);
}

bool TInventoryAccessServer::keep(TPeer &peer, const char *bytes, qsizetype n)
{
    if (!peer.Text)
        peer.Text = std::make_shared<TReceiveBuffer>();
    if (!peer.Text->Append(bytes, n))
        return false;
    peer.Size += n;
    buffered_ += peer.Text->Held() - peer.Held;
    peer.Held = peer.Text->Held();
    return true;
}

qsizetype TInventoryAccessServer::growth(const TPeer &peer, qsizetype more)
{
    return (peer.Text ? peer.Text->HeldAfter(more) : TReceiveBuffer().HeldAfter(more)) - peer.Held;
}

void TInventoryAccessServer::handOver(std::shared_ptr<TReceiveBuffer> text, const QString &from)
{
    // It waits whole for the store: the rest of its mapping goes back.
    text->Fit();
    // Decoded, read and compared on the merging thread: a large inventory
    // must not stop the windows and the probes.
    InventoryMergeUnit::TMergedHandler done;
    if (const auto watch = InventoryAccess::MergeWatch.Function())
        done = watch(*text, from);
    else
        done = [from](TInventoryData *record) { ProcessInventoryStrProm(record, from); };
    InventoryMergeUnit::MergeReceivedBytes(std::move(text), from, std::move(done));
}

void TInventoryAccessServer::unwatch(TPeer &peer)
{
    // Either may be the sender of the signal running now.
    peer.Notifier->setEnabled(false);
    peer.Notifier->deleteLater();
    peer.Notifier = nullptr;
    peer.Idle->stop();
    peer.Idle->deleteLater();
    peer.Idle = nullptr;
}

void TInventoryAccessServer::drop(int fd, TDropped why)
{
    const std::unique_ptr<TPeer> peer = take(fd);
    // Whoever sent a part of a text is told where it went: its sender saw
    // the connection close and may not say.
    if (!peer || peer->Size == 0)
        return;
    switch (why) {
    case TDropped::ForRoom:
        AddError(Fmt(Msg(QStringLiteral("InventoryPeerDropped")), peer->Address));
        break;
    case TDropped::TimedOut:
        AddError(Fmt(Msg(QStringLiteral("InventoryPeerTimedOut")), peer->Address));
        break;
    case TDropped::Broken:
        AddError(Fmt(Msg(QStringLiteral("InventoryIncomplete")), peer->Address));
        break;
    case TDropped::Named:
        break;
    }
}

std::unique_ptr<TInventoryAccessServer::TPeer> TInventoryAccessServer::take(int fd)
{
    const auto it = peers_.find(fd);
    if (it == peers_.end())
        return nullptr;
    std::unique_ptr<TPeer> peer = std::move(it->second);
    peers_.erase(it);
    buffered_ -= peer->Held;
    unwatch(*peer);
    TcpStream::Close(fd);
    // A newcomer may be waiting for this place.
    if (acceptNotifier_ && (!acceptNotifier_->isEnabled() || !waiting_.empty()))
        retry_->start(0);
    return peer;
}

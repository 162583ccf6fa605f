// The hot key on X11: a passive grab of the key on the root window through a
// connection of our own, so it works whatever Qt platform the program runs on.
#include "HotKey.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace HotKey {
namespace {

constexpr quint32 kNumLockSym = 0xFF7F;

// Owns its own xcb connection, the key symbol table and a socket notifier. Each registration is
// kept in grabs_ under (window address, id) and grabbed on the root window once per lock-modifier
// variant. drain turns matching key presses into THotKeyEvents posted to the registering windows.
class TX11Registrar : public QObject, public IHotKeyRegistrar {
public:
    // symbols_ is declared before numLock_, so it is allocated before findNumLockMask uses it. The
    // notifier is a child of this object, and it runs drain whenever the connection's socket
    // becomes readable.
    TX11Registrar(xcb_connection_t *conn, xcb_window_t root)
        : conn_(conn), root_(root), symbols_(xcb_key_symbols_alloc(conn))
    {
        numLock_ = findNumLockMask();
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(conn), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TX11Registrar::drain);
    }

    // Every stored grab is released before the disconnect, and the flush sends those requests
    // while the connection still exists.
    ~TX11Registrar() override
    {
        for (const Grab &g : std::as_const(grabs_))
            ungrab(g);
        xcb_flush(conn_);
        if (symbols_)
            xcb_key_symbols_free(symbols_);
        xcb_disconnect(conn_);
    }

    bool Register(QObject *window, int id, unsigned key, unsigned modifiers) override
    {
        // Unregistering first means registering the same (window, id) again replaces the old grab
        // instead of leaving it held.
        Unregister(window, id);
        // A code without a key symbol gives 0, and keyCodeOf maps 0 to 0, so such keys fail here.
        // For example, 'A' becomes the symbol 'a' and then the first keycode that carries it.
        const xcb_keycode_t code = keyCodeOf(KeySymOf(key));
        if (code == 0)
            return false;
        Grab g;
        g.window = window;
        g.code = code;
        // For example, ModCtrl|ModAlt (6) becomes CONTROL|MOD_MASK_1.
        g.mods = (modifiers & ModShift ? XCB_MOD_MASK_SHIFT : 0)
                 | (modifiers & ModCtrl ? XCB_MOD_MASK_CONTROL : 0)
                 | (modifiers & ModAlt ? XCB_MOD_MASK_1 : 0);
        // The grab has to hold whether Caps Lock or Num Lock is on, and X11
        // treats each lock state as a different modifier set.
        bool ok = true;
        // There are four variants when a NumLock mask was found (none, Lock, NumLock, both) and
        // two otherwise. Each checked request waits for its reply, so a failure is known for every
        // variant.
        for (quint16 extra : lockVariants()) {
            xcb_void_cookie_t c = xcb_grab_key_checked(conn_, 1, root_, g.mods | extra, code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *e = xcb_request_check(conn_, c)) {
                std::free(e);
                ok = false;
            }
        }
        // Checking replies may have queued events the notifier will not see.
        QMetaObject::invokeMethod(this, &TX11Registrar::drain, Qt::QueuedConnection);
        // The ungrab covers all variants, including those that did succeed.
        if (!ok) {
            // Another program holds the key: leave no part of it grabbed.
            ungrab(g);
            xcb_flush(conn_);
            return false;
        }
        // A grab is stored only after every variant succeeded, so grabs_ never holds a partial
        // grab.
        grabs_.insert(keyOf(window, id), g);
        return true;
    }

    void Unregister(QObject *window, int id) override
    {
        auto it = grabs_.find(keyOf(window, id));
        if (it == grabs_.end())
            return;
        const Grab g = *it;
        // The entry is erased before the scan so that it cannot count as its own sharer.
        grabs_.erase(it);
        // Another registration may share the key; keep its grab.
        for (const Grab &other : std::as_const(grabs_))
            if (other.code == g.code && other.mods == g.mods)
                return;
        ungrab(g);
        xcb_flush(conn_);
    }

private:
    struct Grab {
        // The QPointer becomes null when the window is destroyed, and drain then posts nothing for
        // that entry.
        QPointer<QObject> window;
        xcb_keycode_t code = 0;
        quint16 mods = 0;
    };

    // The key uses the window's address, so an entry outlives its window until Unregister is
    // called with the same pointer.
    static QPair<quintptr, int> keyOf(QObject *window, int id)
    {
        return {reinterpret_cast<quintptr>(window), id};
    }

    QList<quint16> lockVariants() const
    {
        QList<quint16> v{0, XCB_MOD_MASK_LOCK};
        if (numLock_)
            v << numLock_ << quint16(numLock_ | XCB_MOD_MASK_LOCK);
        return v;
    }

    void ungrab(const Grab &g)
    {
        for (quint16 extra : lockVariants())
            xcb_ungrab_key(conn_, g.code, root_, g.mods | extra);
    }

    xcb_keycode_t keyCodeOf(quint32 sym) const
    {
        if (!sym || !symbols_)
            return 0;
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols_, sym);
        xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        // Only the first keycode bound to the symbol is used, and XCB_NO_SYMBOL counts as none.
        return code == XCB_NO_SYMBOL ? 0 : code;
    }

    quint16 findNumLockMask() const
    {
        // The result is 0 when NumLock has no keycode, when the mapping request gets no reply, or
        // when NumLock sits in no modifier row.
        const xcb_keycode_t numLock = keyCodeOf(kNumLockSym);
        if (!numLock)
            return 0;
        xcb_get_modifier_mapping_reply_t *reply =
            xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr);
        if (!reply)
            return 0;
        quint16 mask = 0;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perMod = reply->keycodes_per_modifier;
        // The mapping has 8 rows (Shift, Lock, Control, Mod1..Mod5) of keycodes_per_modifier codes
        // each. If NumLock is found in row 4, the mask is 1<<4 = 0x10, which is Mod2.
        for (int mod = 0; mod < 8 && !mask; ++mod)
            for (int i = 0; i < perMod; ++i)
                if (codes[mod * perMod + i] == numLock) {
                    mask = quint16(1u << mod);
                    break;
                }
        std::free(reply);
        return mask;
    }

    // Reads every queued event without blocking. The high bit of response_type marks events sent
    // by SendEvent and is masked off.
    void drain()
    {
        const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
                                 | XCB_MOD_MASK_4;
        while (xcb_generic_event_t *ev = xcb_poll_for_event(conn_)) {
            if ((ev->response_type & 0x7F) == XCB_KEY_PRESS) {
                auto *press = reinterpret_cast<xcb_key_press_event_t *>(ev);
                // Lock is outside relevant and NumLock is removed, so the lock states no longer
                // matter. The comparison with the stored mods is exact, so Ctrl+Shift does not
                // fire a Ctrl-only grab. Every registration that matches gets its own event.
                const quint16 state = press->state & relevant & ~numLock_;
                for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it) {
                    if (it->code == press->detail && it->mods == state && it->window)
                        QCoreApplication::postEvent(it->window, new THotKeyEvent(it.key().second));
                }
            }
            // Events of every kind are freed here, not only key presses.
            std::free(ev);
        }
    }

    xcb_connection_t *conn_;
    xcb_window_t root_;
    xcb_key_symbols_t *symbols_;
    quint16 numLock_ = 0;
    QSocketNotifier *notifier_ = nullptr;
    QMap<QPair<quintptr, int>, Grab> grabs_;
};

} // namespace

// Ownership of the result passes to the caller. With no display name and an empty DISPLAY, it
// returns nullptr without trying to connect.
IHotKeyRegistrar *CreateX11Registrar(const QByteArray &displayName)
{
    if (displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    int screenNo = 0;
    xcb_connection_t *conn = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNo);
    // xcb_connect returns a connection object even when it fails, so the error state must be
    // checked and that object released.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // The screen number parsed from the display name selects which root window the grabs go on.
    for (int i = 0; i < screenNo && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return nullptr;
    }
    return new TX11Registrar(conn, it.data->root);
}

} // namespace HotKey

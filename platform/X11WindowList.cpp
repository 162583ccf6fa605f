/*
 * Lists the X11 desktop's top-level windows over XCB and asks the window manager to activate one
 * of them. Each public call opens its own connection through openDisplay, and a unique_ptr deleter
 * closes it on return. ActivateWindowOfProcess first lists the windows with TopLevelWindows, then
 * opens a second connection to send its request. When the server does not know an atom, atom
 * returns XCB_ATOM_NONE, and property then reports the property as empty.
 */
#include "X11WindowList.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB replies are malloc'd and must be freed by the caller; TReply does this on every return path.
template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
TReply<T> reply(T *r)
{
    return TReply<T>(r, &std::free);
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // only_if_exists is 1, so a name the server has never interned yields XCB_ATOM_NONE instead of
    // creating an atom.
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The property's bytes; empty when it is not there or of another type.
QByteArray property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint32_t maxLongs = 4096)
{
    if (prop == XCB_ATOM_NONE)
        return {};
    // maxLongs counts 32-bit units, so the default 4096 reads at most 16 KiB and cuts off a longer
    // value.
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, maxLongs), nullptr));
    if (!r || r->type == XCB_ATOM_NONE || (type != XCB_ATOM_ANY && r->type != type))
        return {};
    const int bytes = xcb_get_property_value_length(r.get());
    return QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())), bytes);
}

QList<xcb_window_t> windowsOf(const QByteArray &bytes)
{
    QList<xcb_window_t> list;
    const auto *ids = reinterpret_cast<const xcb_window_t *>(bytes.constData());
    // Ids are 4 bytes each, and trailing bytes short of a whole id are ignored.
    for (size_t i = 0; i < size_t(bytes.size()) / sizeof(xcb_window_t); ++i)
        list << ids[i];
    return list;
}

using TConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// The display's connection and its screen's root window; null with the
// reason when there is none.
TConnection openDisplay(const QByteArray &display, xcb_window_t &root, QString &error)
{
    TConnection none(nullptr, &xcb_disconnect);
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) {
        error = QStringLiteral("No X11 display is set (DISPLAY is empty)");
        return none;
    }
    int screenNo = 0;
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNo);
    // xcb_connect can return a connection in an error state, which still has to be disconnected.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        error = QStringLiteral("Unable to open the X11 display");
        return none;
    }
    TConnection guard(c, &xcb_disconnect);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The screen number taken from the display name is how many steps the roots iterator moves.
    for (int i = 0; i < screenNo && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        error = QStringLiteral("The X11 display has no such screen");
        return none;
    }
    root = it.data->root;
    return guard;
}

} // namespace

namespace X11WindowList {

bool TopLevelWindows(QList<TX11Window> &windows, QString &error, const QByteArray &display)
{
    windows.clear();
    xcb_window_t root = XCB_WINDOW_NONE;
    const TConnection guard = openDisplay(display, root, error);
    if (!guard)
        return false;
    xcb_connection_t *c = guard.get();
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t netPid = atom(c, "_NET_WM_PID");

    // A window manager names its clients; without one the top-level windows
    // are the root's children.
    QList<xcb_window_t> candidates = windowsOf(property(c, root, clientList, XCB_ATOM_WINDOW, 65536));
    const bool managed = !candidates.isEmpty();
    if (!managed) {
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                candidates << children[i];
        }
    }
    for (xcb_window_t w : candidates) {
        // Only what is on the screen: minimised windows are unmapped, menus
        // and tool tips bypass the window manager.
        auto attrs = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        // Override-redirect windows are skipped only when no window manager runs, because a window
        // manager's client list holds just the windows it manages.
        if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE || (!managed && attrs->override_redirect))
            continue;
        // Any window with WM_TRANSIENT_FOR, such as a dialog, is left out.
        if (!property(c, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).isEmpty())
            continue;
        TX11Window win;
        win.Window = w;
        const QByteArray utf8Title = property(c, w, netName, utf8);
        // A UTF-8 _NET_WM_NAME is preferred; otherwise the older WM_NAME is read as Latin-1.
        win.Title = utf8Title.isEmpty() ? QString::fromLatin1(property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                                        : QString::fromUtf8(utf8Title);
        const QByteArray pid = property(c, w, netPid, XCB_ATOM_CARDINAL);
        // A value shorter than one 32-bit CARDINAL leaves Pid at 0.
        if (pid.size() >= 4)
            win.Pid = *reinterpret_cast<const quint32 *>(pid.constData());
        windows << win;
    }
    return true;
}

bool ActivateWindowOfProcess(qint64 pid, QString &error, const QByteArray &display)
{
    QList<TX11Window> windows;
    if (!TopLevelWindows(windows, error, display))
        return false;
    // pid > 0 keeps an unknown pid from matching windows without _NET_WM_PID. Each match
    // overwrites target, so the last listed window wins, and 0, which no window has, means no
    // match.
    quint32 target = 0;
    for (const TX11Window &w : std::as_const(windows))
        if (pid > 0 && w.Pid == pid)
            target = w.Window;
    if (!target) {
        error = QStringLiteral("Process %1 shows no window on the X11 display").arg(pid);
        return false;
    }
    xcb_window_t root = XCB_WINDOW_NONE;
    // TopLevelWindows closed its own connection on return, so a new one is needed here.
    const TConnection guard = openDisplay(display, root, error);
    if (!guard)
        return false;
    xcb_connection_t *c = guard.get();
    // Without a window manager nobody would act on the request.
    if (property(c, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).isEmpty()) {
        error = QStringLiteral("No window manager runs on the X11 display");
        return false;
    }
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = target;
    ev.type = active;
    // Source 2: a request made for the user, not by the window's own program.
    ev.data.data32[0] = 2;
    // The timestamp is CurrentTime, and no currently active window is named, as the
    // _NET_ACTIVE_WINDOW message lays out.
    ev.data.data32[1] = XCB_CURRENT_TIME;
    ev.data.data32[2] = XCB_WINDOW_NONE;
    // The message goes to the root with both substructure masks, which reaches the window manager
    // listening there.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    // The request is on its way once the server has taken it.
    auto ok = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // xcb_send_event has no reply. GetInputFocus forces a round trip, so a broken connection shows
    // up here.
    if (!ok || xcb_connection_has_error(c)) {
        error = QStringLiteral("The X11 display did not take the request");
        return false;
    }
    return true;
}

} // namespace X11WindowList

#pragma once
// One system-wide hot key per (window, identifier) that brings the program
// forward. A registrar grabs the key for the whole desktop; when it is
// pressed, a THotKeyEvent carrying the identifier is posted to the window
// that registered it, on the main thread.
//
// Keys are the program's own key codes (letters and digits as ASCII, F1-F12
// as $70-$7B, BkSp 8, Tab 9, Enter 13, Esc 27, Space 32, PgUp..Down 33-40,
// Ins 45, Del 46), so the layer does not depend on any toolkit's key names.
#include <QEvent>
#include <QObject>
#include <QtGlobal>

namespace HotKey {

enum Modifier : unsigned {
    ModShift = 1,
    ModCtrl = 2,
    ModAlt = 4,
};

class THotKeyEvent : public QEvent {
public:
    explicit THotKeyEvent(int id) : QEvent(Type()), Id(id) {}
    static QEvent::Type Type();
    const int Id;
};

class IHotKeyRegistrar {
public:
    virtual ~IHotKeyRegistrar() = default;
    // Grabs key + modifiers for the window under id. False when the key has
    // no meaning here or another program holds it.
    virtual bool Register(QObject *window, int id, unsigned key, unsigned modifiers) = 0;
    virtual void Unregister(QObject *window, int id) = 0;
};

// Used where there is no X11 display: nothing can be grabbed.
class TNoHotKeyRegistrar : public IHotKeyRegistrar {
public:
    bool Register(QObject *, int, unsigned, unsigned) override { return false; }
    void Unregister(QObject *, int) override {}
};

// The registrar in use. The first call picks the X11 one when a display can
// be opened, else the no-op one.
IHotKeyRegistrar &Registrar();
// Installs a registrar (tests); nullptr goes back to the automatic choice.
// The caller keeps ownership.
void SetRegistrar(IHotKeyRegistrar *registrar);

// A registrar on the X11 display of that name (empty: $DISPLAY), or nullptr
// when no display can be opened. Events are read on the calling thread's
// event loop.
IHotKeyRegistrar *CreateX11Registrar(const QByteArray &displayName = QByteArray());

// The X11 key symbol of a key code, 0 for a code without one.
quint32 KeySymOf(unsigned key);

} // namespace HotKey

/*
 * Reads the Caps, Num and Scroll Lock states by asking the X server for its keyboard indicators by
 * name. Without an X11 display it returns false and leaves the caller's keys untouched.
 */
#include "app/LockKeys.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace wexley {

namespace {

bool Indicator(Display* display, const char* name) {
    Bool on = False;
    // True means look up only: a name the server does not know gives None, and that lock reads as
    // off.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) {
        return false;
    }
    XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr);
    return on == True;
}

}  // namespace

bool ReadLockKeys(LockKeys& keys) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) {
        return false;
    }
    keys.caps = Indicator(display, "Caps Lock");
    keys.num = Indicator(display, "Num Lock");
    keys.scroll = Indicator(display, "Scroll Lock");
    return true;
}

}  // namespace wexley

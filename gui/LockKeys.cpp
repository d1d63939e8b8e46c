/*
 * Asks the X server for the keyboard's indicator state and turns three bits of the returned mask
 * into flags. The bit masks are found on the first call and kept in a static until the display
 * pointer changes, so later calls cost one state query.
 */
#include "LockKeys.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace wexley {

namespace {

// Where each lock key's indicator sits in the keyboard's indicator mask; looked up once, as
// the names cost a round trip each.
struct IndicatorBits {
    Display* display = nullptr;
    unsigned int caps = 0;
    unsigned int num = 0;
    unsigned int scroll = 0;
};

// Index 1 gives the mask 0x2. An unknown name or an index outside 0 to 31 gives 0, and a mask of 0
// makes the matching flag read false.
unsigned int Bit(Display* display, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    int index = -1;
    if (atom == None || !XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr) ||
        index < 0 || index >= 32) {
        return 0;
    }
    return 1U << static_cast<unsigned int>(index);
}

}  // namespace

bool ReadLockKeys(LockKeys& keys) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) {
        return false;
    }
    static IndicatorBits bits;
    if (bits.display != display) {
        bits = {display, Bit(display, "Caps Lock"), Bit(display, "Num Lock"),
                Bit(display, "Scroll Lock")};
    }
    unsigned int state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) {
        return false;
    }
    keys.caps = (state & bits.caps) != 0;
    keys.num = (state & bits.num) != 0;
    keys.scroll = (state & bits.scroll) != 0;
    return true;
}

}  // namespace wexley

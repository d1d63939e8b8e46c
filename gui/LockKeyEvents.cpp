#include "LockKeyEvents.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/XKBlib.h>

#include <cstdint>

namespace wexley {

LockKeyEvents::LockKeyEvents(QObject* parent) : QObject(parent) {}

LockKeyEvents::~LockKeyEvents() {
    if (m_eventBase >= 0 && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool LockKeyEvents::Start() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) {
        return false;
    }
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) {
        return false;
    }
    // Only the indicator events are added: the toolkit's own keyboard events stay selected.
    if (!XkbSelectEvents(display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask,
                         XkbIndicatorStateNotifyMask)) {
        return false;
    }
    XFlush(display);
    m_eventBase = eventBase;
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

bool LockKeyEvents::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_eventBase < 0 || eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    // Every keyboard extension event shares one code; its kind is in the second byte.
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    if ((bytes[0] & 0x7f) == m_eventBase && bytes[1] == XkbIndicatorStateNotify) {
        emit changed();
    }
    return false;  // the toolkit sees the event as well
}

}  // namespace wexley

// What the window tests on the simulated bus share between their test functions: the
// recorded dialogs, installed for the whole program, and the bus.
#pragma once

#include <QString>

#include "Dialogs.h"
#include "MappedBus.h"
#include "QtSettings.h"
#include "RecordingDialogs.h"

namespace wexley {

struct WindowFixture {
    explicit WindowFixture(const QString& tag) : bus(tag) {}
    // initTestCase
    void Begin() { Dialogs::Install(&dialogs); }
    // cleanupTestCase
    void End() {
        Dialogs::Install(nullptr);
        bus.reset();
    }
    // init: fresh answers, and the settings `section` forgotten.
    void Reset(const QString& section) {
        dialogs = RecordingDialogs{};
        QtSettings::Store().remove(section);
        QtSettings::Store().sync();
    }

    RecordingDialogs dialogs;
    MappedBus bus;
};

}  // namespace wexley

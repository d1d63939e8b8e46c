// The simulated card bus for window tests: cards 00, 1A and 3F on a pty, mapped as COM77
// through the settings' "Devices" section, so a window binds it like any port.
#pragma once

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <memory>
#include <string>

#include "CMainFrame.h"
#include "CWexleyTermView.h"
#include "CardSim.h"
#include "QtSettings.h"
#include "SerialSupport.h"
#include "SystemPorts.h"

namespace wexley {

class MappedBus {
public:
    static constexpr int kPort = 77;

    // `tag` keeps the buses of different test programs apart.
    explicit MappedBus(const QString& tag)
        : m_link(
              QDir::temp().filePath(QStringLiteral("wexley-%1-bus-%2").arg(tag).arg(::getpid()))) {}

    // A new bus in place of any earlier one; false when it cannot start (`error` says why).
    bool Start(std::string& error) {
        m_sim.reset();  // the link path is the same each time
        sim::SimOptions options;
        for (const char* text : {"00", "1A", "3F"}) {
            sim::CardSpec spec;
            sim::ParseCardSpec(text, spec, nullptr);
            options.cards.push_back(spec);
        }
        options.linkPath = m_link.toStdString();
        m_sim = std::make_unique<sim::CardSim>(options);
        if (!m_sim->Start(&error)) {
            m_sim.reset();
            return false;
        }
        QtSettings::Store().setValue(QStringLiteral("Devices/COM%1").arg(kPort), m_link);
        QtSettings settings;
        LoadSystemPorts(settings.DeviceMap(), nullptr);
        return true;
    }
    // Start() within a test function: a bus that cannot start fails the test.
    void StartInTest() {
        std::string error;
        QVERIFY2(Start(error), error.c_str());
    }
    // The bus goes, as if unplugged for good.
    void reset() { m_sim.reset(); }

    // The main window, shown, with one terminal window bound to a new bus; null when it
    // would not bind.
    CWexleyTermView* BoundTerminal(CMainFrame& frame) {
        std::string error;
        if (!Start(error)) {
            qWarning("%s", error.c_str());
            return nullptr;
        }
        frame.show();
        CWexleyTermView* view = frame.NewTerminal();
        return view->Session().BindPort(kPort, Name().toStdString()) ? view : nullptr;
    }

    // The port's friendly name, as the port list gives it.
    QString Name() const {
        return QFileInfo(m_link).fileName() + QStringLiteral(" (COM%1)").arg(kPort);
    }
    sim::CardSim* operator->() const { return m_sim.get(); }
    explicit operator bool() const { return m_sim != nullptr; }

private:
    QString m_link;
    std::unique_ptr<sim::CardSim> m_sim;
};

}  // namespace wexley

// Records the message boxes and trace lines of the card link.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LinkUi.h"
#include "PortLookup.h"

namespace wexley::test {

class RecordingLinkUi : public LinkUi {
public:
    // What the progress windows did, across all of them.
    struct ProgressLog {
        std::vector<std::string> opened;
        std::vector<double> positions;
        int pumps = 0;
        int closed = 0;
        int cancelAfterPumps = -1;  // Cancel "pressed" once this many pumps have happened
    };

    class FakeProgress : public ProgressWindow {
    public:
        explicit FakeProgress(ProgressLog& log) : m_log(log) {}
        ~FakeProgress() override { ++m_log.closed; }
        void SetPosition(double percent) override { m_log.positions.push_back(percent); }
        void Pump() override { ++m_log.pumps; }
        bool Cancelled() const override {
            return m_log.cancelAfterPumps >= 0 && m_log.pumps >= m_log.cancelAfterPumps;
        }

    private:
        ProgressLog& m_log;
    };

    void MessageBox(const std::string& text) override { boxes.push_back(text); }
    void Trace(const std::string& line) override { traces.push_back(line); }
    void WaitCursor(bool on) override { cursor.push_back(on); }
    std::unique_ptr<ProgressWindow> CreateProgress(const std::string& message,
                                                   bool cancelable) override {
        if (!progressAvailable) {
            return nullptr;
        }
        progress.opened.push_back(message + (cancelable ? " [cancel]" : ""));
        return std::make_unique<FakeProgress>(progress);
    }
    void RepaintTerminal() override { ++repaints; }

    std::vector<std::string> boxes;
    std::vector<std::string> traces;
    std::vector<bool> cursor;
    ProgressLog progress;
    bool progressAvailable = true;
    int repaints = 0;
};

// A port list of fixed entries: COM number -> (friendly name, device path).
class FixedPorts : public PortLookup {
public:
    int PortFromFriendlyName(const std::string& name, int port) override {
        int found = port;
        for (const auto& [number, entry] : entries) {
            if (!name.empty() && entry.first == name) {
                found = number;
            }
        }
        return found;
    }
    std::string DevicePath(int port) override {
        const auto it = entries.find(port);
        return it == entries.end() ? std::string() : it->second.second;
    }
    // The adapter behind a port; the device path when none is set.
    std::string IdentityOf(int port) override {
        const auto it = identities.find(port);
        return it == identities.end() ? DevicePath(port) : it->second;
    }
    int PortFromIdentity(const std::string& identity, int port) override {
        for (const auto& [number, id] : identities) {
            if (id == identity) {
                return number;
            }
        }
        return port;
    }
    std::map<int, std::pair<std::string, std::string>> entries;
    std::map<int, std::string> identities;  // the ports present with a known adapter
};

}  // namespace wexley::test

// Records the message boxes and trace lines of the card link.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/LinkUi.h"

namespace wexley::test {

class RecordingLinkUi : public LinkUi {
public:
    void MessageBox(const std::string& text) override { boxes.push_back(text); }
    void Trace(const std::string& line) override { traces.push_back(line); }
    std::vector<std::string> boxes;
    std::vector<std::string> traces;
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
    std::map<int, std::pair<std::string, std::string>> entries;
};

}  // namespace wexley::test

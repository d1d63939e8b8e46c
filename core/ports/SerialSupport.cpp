#include "SerialSupport.h"

#include <cstdio>
#include <cstdlib>

namespace wexley {

int PortNumberOf(const std::string& portName) {
    return portName.size() > 3 ? std::atoi(portName.c_str() + 3) : 0;
}

SerialSupport::SerialSupport(PortSource* source, Start start) : m_source(source) {
    if (m_source != nullptr && start == Start::Refreshed) {
        Refresh();
    }
}

void SerialSupport::Enumerate(std::vector<MSerInfo>& list) {
    if (m_source == nullptr) {
        return;
    }
    for (const PortRecord& record : m_source->Enumerate()) {
        if (record.portName.empty() || record.portName.find("LPT") != std::string::npos) {
            continue;
        }
        bool listed = false;
        for (const MSerInfo& entry : list) {
            listed = listed || entry.strPortName == record.portName;
        }
        if (listed) {
            continue;
        }
        MSerInfo entry;
        entry.nPort = PortNumberOf(record.portName);
        entry.strPortName = record.portName;
        entry.strFriendlyName = record.friendlyName;
        entry.strDescription = record.description;
        entry.strDevice = record.devicePath;
        entry.strStablePath = record.stablePath;
        entry.strIdentity = record.identity.empty() ? record.devicePath : record.identity;
        list.push_back(entry);
    }
}

bool SerialSupport::Refresh(std::string* error, Holders holders) {
    if (m_source == nullptr) {
        return true;
    }
    int major = 0;
    long code = 0;
    if (!m_source->MajorVersion(major, code)) {
        if (error != nullptr) {
            char text[64];
            std::snprintf(text, sizeof text, kVersionError, static_cast<unsigned long>(code));
            *error = text;
        }
        return false;
    }
    if (major < 2) {
        return true;  // no kernel this old serves our devices; keep the list as it is
    }
    std::vector<MSerInfo> found;
    Enumerate(found);
    std::vector<std::string> paths;
    for (const MSerInfo& entry : found) {
        paths.push_back(entry.strDevice);
    }
    const std::vector<bool> busy =
        holders == Holders::Look ? m_source->AreBusy(paths) : std::vector<bool>();
    for (std::size_t i = 0; i < found.size(); ++i) {
        MSerInfo& entry = found[i];
        entry.bBusy = i < busy.size() && busy[i];
        if (entry.strFriendlyName.empty()) {
            entry.strFriendlyName = entry.strPortName;
        }
        if (entry.strDescription.empty()) {
            entry.strDescription = entry.strFriendlyName;
            const std::size_t open = entry.strDescription.find(" (");
            const std::size_t close = entry.strDescription.find(')');
            if (open != std::string::npos && open > 0 && close == entry.strDescription.size() - 1) {
                entry.strDescription.resize(open);
            }
        }
    }
    for (MSerInfo& entry : m_list) {
        entry.bStale = true;
    }
    for (const MSerInfo& entry : found) {
        MSerInfo* known = nullptr;
        for (MSerInfo& old : m_list) {
            if (old.strFriendlyName == entry.strFriendlyName) {
                known = &old;
                break;
            }
        }
        if (known != nullptr) {
            known->bStale = false;
            if (holders == Holders::Look) {
                known->bBusy = entry.bBusy;
            }
            // The same name may stand for another adapter of a model without serial numbers
            // (plugged into another socket), or a second one may have made the first's by-id
            // name ambiguous: what names the device now counts.
            known->strDevice = entry.strDevice;  // a mapped path moved, keeping its file name
            known->strStablePath = entry.strStablePath;
            known->strIdentity = entry.strIdentity;
        } else {
            m_list.push_back(entry);
            m_list.back().bStale = false;
            m_list.back().nIndex = static_cast<int>(m_list.size()) - 1;
        }
    }
    return true;
}

bool SerialSupport::FillPortCombo(PortCombo& combo, int currentPort) {
    Refresh();
    return ListPorts(combo, currentPort);
}

bool SerialSupport::ListPorts(PortCombo& combo, int currentPort) const {
    combo.ResetContent();
    combo.AddString(" None");
    int preselect = -1;
    for (const MSerInfo& entry : m_list) {
        if (entry.bStale) {
            continue;
        }
        int index = 0;
        if (entry.bBusy) {
            if (PortNumberOf(entry.strPortName) != currentPort) {
                continue;
            }
            index = combo.AddString("*" + entry.strFriendlyName);
            preselect = index;
        } else {
            index = combo.AddString(entry.strFriendlyName);
            // A sorted box may have put the new item before the preselected one.
            if (preselect >= 0 && index <= preselect) {
                ++preselect;
            }
        }
        combo.SetItemData(index, (static_cast<unsigned>(entry.nPort) & 0xFFFFU) << 16 |
                                     (static_cast<unsigned>(entry.nIndex) & 0xFFFFU));
    }
    combo.SetCurSel(preselect >= 0 ? preselect : 0);
    return true;
}

namespace {

// The description part of a stored port name: the text before its " (COM" (the whole name
// when it begins with one, nothing when it has none).
std::string DescriptionKey(const std::string& name) {
    const std::size_t at = name.find(" (COM");
    return at == std::string::npos ? std::string() : at > 0 ? name.substr(0, at) : name;
}

// Whether a key stands for a description: the same text, or the text with one more word,
// the tty a USB adapter had when the name was stored ("FTDI FT232R USB UART A1234 ttyUSB0").
bool KeyNames(const std::string& key, const std::string& description) {
    if (key.empty() || key == description) {
        return !key.empty();
    }
    return key.size() > description.size() + 1 &&
           key.compare(0, description.size(), description) == 0 && key[description.size()] == ' ' &&
           key.find(' ', description.size() + 1) == std::string::npos;
}

}  // namespace

// The present port a stored name stands for: the one listed under that very name, else
// the only present one with its description, which is the same adapter plugged in again
// under another tty. Several alike (adapters without a serial number) name none.
const MSerInfo* SerialSupport::PresentPort(const std::string& name) const {
    const MSerInfo* same = nullptr;
    for (const MSerInfo& entry : m_list) {
        if (!entry.bStale && entry.strFriendlyName == name) {
            same = &entry;
        }
    }
    if (same != nullptr) {
        return same;
    }
    const std::string key = DescriptionKey(name);
    const MSerInfo* alike = nullptr;
    for (const MSerInfo& entry : m_list) {
        if (!entry.bStale && KeyNames(key, entry.strDescription)) {
            if (alike != nullptr) {
                return nullptr;
            }
            alike = &entry;
        }
    }
    return alike;
}

int SerialSupport::PortFromFriendlyName(const std::string& name, int port) {
    if (name.empty()) {
        return port;
    }
    if (const MSerInfo* present = PresentPort(name)) {
        return present->nPort;
    }
    int found = port;
    for (const MSerInfo& entry : m_list) {
        if (entry.strFriendlyName == name) {
            found = entry.nPort;
        }
    }
    return found;
}

int SerialSupport::PortFromDescription(const std::string& name, int port) const {
    if (name.empty()) {
        return port;
    }
    const std::string key = DescriptionKey(name);
    if (key.empty()) {
        return 0;  // a bare port name, stored when the port had no friendly name
    }
    if (const MSerInfo* present = PresentPort(name)) {
        return present->nPort;
    }
    int onlyAtZero = -1;
    int matches = 0;
    for (const MSerInfo& entry : m_list) {
        if (!KeyNames(key, entry.strDescription)) {
            continue;
        }
        ++matches;
        if (entry.nIndex != 0) {
            return entry.nPort;
        }
        onlyAtZero = entry.nPort;
    }
    return matches == 1 && onlyAtZero >= 0 ? onlyAtZero : 0;
}

const MSerInfo* SerialSupport::NewestWithNumber(int port) const {
    const MSerInfo* found = nullptr;
    for (const MSerInfo& entry : m_list) {
        if (entry.nPort == port && (found == nullptr || !entry.bStale)) {
            found = &entry;
        }
    }
    return found;
}

std::string SerialSupport::DevicePath(int port) {
    const MSerInfo* entry = NewestWithNumber(port);
    return entry != nullptr ? entry->strDevice : std::string();
}

std::string SerialSupport::IdentityOf(int port) {
    const MSerInfo* entry = NewestWithNumber(port);
    return entry != nullptr ? entry->strIdentity : std::string();
}

int SerialSupport::PortFromIdentity(const std::string& identity, int port) {
    if (identity.empty()) {
        return port;
    }
    const MSerInfo* found = nullptr;
    for (const MSerInfo& entry : m_list) {
        if (!entry.bStale && entry.strIdentity == identity) {
            if (entry.nPort == port) {
                return port;
            }
            found = found != nullptr ? found : &entry;
        }
    }
    if (found != nullptr) {
        return found->nPort;
    }
    // Numbers from 97 up shift as other ports come and go: the stored one may be another
    // device's by now.
    for (const MSerInfo& entry : m_list) {
        if (!entry.bStale && entry.nPort == port) {
            return -1;
        }
    }
    return port;
}

}  // namespace wexley

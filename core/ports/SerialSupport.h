// The program-wide list of serial ports. Entries are only ever appended: a port that goes
// away stays, marked stale, so positions are stable for the whole run.
#pragma once

#include <string>
#include <vector>

#include "MSerInfo.h"
#include "PortLookup.h"
#include "PortSource.h"

namespace wexley {

class SerialSupport : public PortLookup {
public:
    enum class Start {
        Refreshed,  // the ports are read at once
        Empty,      // nothing is read until the first Refresh
    };
    // Without a source the list stays empty until SetSource.
    explicit SerialSupport(PortSource* source = nullptr, Start start = Start::Refreshed);
    ~SerialSupport() override = default;

    void SetSource(PortSource* source) { m_source = source; }

    // Whether a refresh asks who holds each port: that reads every process's open files,
    // the slow part of a refresh on a busy desktop.
    enum class Holders {
        Look,
        Later,  // marks stay as they were (new entries: not busy); for a list whose marks
                // nothing reads before the next refresh that looks
    };
    // Enumerates the ports and merges them into the list. False when the system version
    // cannot be read; `error` then holds "Could not get OS version. (err=...)" and the list
    // is unchanged.
    bool Refresh(std::string* error = nullptr, Holders holders = Holders::Look);
    // Appends the source's ports to `list`: no LPT ports, each port name once.
    void Enumerate(std::vector<MSerInfo>& list);

    // " None", then every port shown: not stale, and not busy unless it is the current port
    // (shown as "*" + friendly name and preselected). Item data: COM number x 65536 + index.
    bool FillPortCombo(PortCombo& combo, int currentPort);
    // The same without a refresh first, for a list that has just been refreshed.
    bool ListPorts(PortCombo& combo, int currentPort) const;

    // The COM number a stored port name stands for now: the present port of that name, or
    // the same adapter present under another number (same description); else the last
    // entry of that name, stale or not; else `port`.
    int PortFromFriendlyName(const std::string& name, int port) override;
    // The same present port first; else the first entry whose description the name's text
    // before " (COM" names (0 when none does).
    int PortFromDescription(const std::string& name, int port) const;
    // The device path of the newest present entry with this COM number (else any entry).
    std::string DevicePath(int port) override;
    // The identity of the newest present entry with this COM number (else any entry); empty
    // when the number is not known.
    std::string IdentityOf(int port) override;
    // Only a present port counts: a stale entry's number may belong to another device now.
    // `port` wins when several present ports have the identity; -1 when none has it and
    // another present port has `port`.
    int PortFromIdentity(const std::string& identity, int port) override;

    int Count() const { return static_cast<int>(m_list.size()); }
    const MSerInfo& At(int index) const { return m_list[static_cast<std::size_t>(index)]; }

    static constexpr const char* kVersionError = "Could not get OS version. (err=%lx)";

private:
    const MSerInfo* PresentPort(const std::string& name) const;
    const MSerInfo* NewestWithNumber(int port) const;

    PortSource* m_source;
    std::vector<MSerInfo> m_list;
};

// The COM number in a port name, as atoi reads what follows its first three characters.
int PortNumberOf(const std::string& portName);

// The one list of the program. It stays empty until the program has read its settings and
// built it once (LoadSystemPorts), so the first scan already knows the device map.
extern SerialSupport g_serialSupport;

}  // namespace wexley

// The Serial Port Interface dialog: chooses a terminal window's port and data rate. On OK it
// opens the chosen port through that window's card link, and stays open when it cannot.
#pragma once

#include <QDialog>
#include "PortChooser.h"
#include "TerminalUi.h"

class QComboBox;
class QLabel;

namespace wexley {

class AMiniTessel;
class SerialSupport;

class PortChooserDialog : public QDialog {
    Q_OBJECT
public:
    // Shows `initial` selected in the lists.
    PortChooserDialog(AMiniTessel& link, SerialSupport& ports, const PortChoice& initial,
                      QWidget* parent = nullptr);

    QComboBox& PortList() { return *m_cbPort; }
    QComboBox& RateList() { return *m_cbRate; }
    // The port now bound and its rate; the initial choice until OK opens another port.
    const PortChoice& Choice() const { return m_choice; }
    // How the dialog ended: Cancel, OK on a port it opened, on " None", or on a port that is
    // not present (Choice() then names it).
    PortDialogEnd End() const { return m_end; }
    // Why OK could not open the chosen port; empty until it failed.
    QString FailureText() const;

    void accept() override;  // OK
    // The port list was refreshed: the list shows it, with the chosen port still chosen; a
    // chosen port that went stays, marked, until another is chosen.
    void PortsChanged();

    static constexpr const char* kGoneMark = " (not present)";

private:
    void OnInitDialog();
    // Says why the chosen port could not be opened, below the buttons.
    void ShowFailure(const std::string& text);

    PortChoice m_choice;
    PortDialogEnd m_end = PortDialogEnd::Cancelled;
    AMiniTessel& m_link;
    SerialSupport& m_ports;
    QComboBox* m_cbRate;
    QComboBox* m_cbPort;
    QLabel* m_failure;
};

}  // namespace wexley

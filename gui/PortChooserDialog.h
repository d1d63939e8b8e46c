// The Serial Port Interface dialog: chooses a terminal window's port and data rate. On OK it
// opens the chosen port through that window's card link, and stays open when it cannot.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;

namespace wexley {

class AMiniTessel;
class SerialSupport;

class PortChooserDialog : public QDialog {
    Q_OBJECT
public:
    PortChooserDialog(AMiniTessel& link, SerialSupport& ports, QWidget* parent = nullptr);

    // Fills the lists; call after setting the three values below.
    void OnInitDialog();

    QComboBox& PortList() { return *m_cbPort; }
    QComboBox& RateList() { return *m_cbRate; }

    int m_nPortNumber = -1;
    std::string m_strPortName;
    int m_nBaudRate = 9600;

    void accept() override;  // OK

private:
    AMiniTessel& m_link;
    SerialSupport& m_ports;
    QComboBox* m_cbRate;
    QComboBox* m_cbPort;
};

}  // namespace wexley

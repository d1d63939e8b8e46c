/*
 * Lets the user pick a serial port and data rate, and opens the port itself when OK is pressed.
 * The constructor fills the lists from the port support object and the initial choice,
 * PortsChanged refills them while keeping the selection, and accept closes the link, opens the new
 * port and records the choice and how the dialog ended. If opening fails, the dialog stays up with
 * the reason below its buttons. The number stored with a port item ties these steps together, as
 * it identifies the port when texts or order change.
 */
#include "PortChooserDialog.h"

#include <cstring>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include "DialogUnits.h"

#include "AMiniTessel.h"
#include "PortChooser.h"
#include "SerialSupport.h"

namespace wexley {

namespace {

// The port list as a sorted combo box (case-insensitive, as such boxes sort).
class SortedComboAdapter : public PortCombo {
public:
    explicit SortedComboAdapter(QComboBox& box) : m_box(box) {}
    void ResetContent() override { m_box.clear(); }
    int AddString(const std::string& text) override {
        const QString item = QString::fromStdString(text);
        int at = 0;
        // Goes past items that sort before or equal to the new one, so equal texts keep their
        // order of arrival. Digits compare as text: COM10 comes before COM2. The index returned
        // holds until another item is inserted before it.
        while (at < m_box.count() && m_box.itemText(at).compare(item, Qt::CaseInsensitive) <= 0) {
            ++at;
        }
        m_box.insertItem(at, item, 0U);
        return at;
    }
    void SetItemData(int index, unsigned data) override { m_box.setItemData(index, data); }
    void SetCurSel(int index) override { m_box.setCurrentIndex(index); }

private:
    QComboBox& m_box;
};

}  // namespace

PortChooserDialog::PortChooserDialog(AMiniTessel& link, SerialSupport& ports,
                                     const PortChoice& initial, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_choice(initial),
      m_link(link),
      m_ports(ports) {
    setWindowTitle(tr("Serial Port Interface"));
    const DialogUnits du(font());
    auto px = [&du](int x, int y, int w, int h) { return du.Rect(x, y, w, h); };
    setFixedSize(px(0, 0, 213, 151).size());
    auto* group = new QGroupBox(tr("Select COM port"), this);
    group->setGeometry(px(9, 4, 195, 49));
    m_cbPort = new QComboBox(this);
    m_cbPort->setGeometry(px(15, 25, 183, 14));
    m_cbRate = new QComboBox(this);
    m_cbRate->setEditable(true);
    for (const RateItem& item : kRateItems) {
        m_cbRate->addItem(QString::fromLatin1(item.text));
    }
    m_cbRate->setGeometry(px(82, 60, 49, 14));
    auto* note = new QLabel(tr("The selected serial port will be set to the above data rate, no "
                               "parity, 8 data bits, and 1 stop bit when communicating with "
                               "the Target Device."),
                            this);
    note->setWordWrap(true);
    note->setGeometry(px(39, 76, 134, 40));
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(px(52, 132, 42, 14));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setGeometry(px(118, 132, 42, 14));
    // Shown only once OK has failed: the dialog grows to hold it.
    m_failure = new QLabel(this);
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failure->setObjectName(QStringLiteral("failure"));
    m_failure->hide();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last, as it fills the two combo boxes made above.
    OnInitDialog();
}

void PortChooserDialog::OnInitDialog() {
    SortedComboAdapter adapter(*m_cbPort);
    m_ports.FillPortCombo(adapter, m_choice.port);
    const int n = m_ports.PortFromDescription(m_choice.name, m_choice.port);
    // Gathered in list order, so that a place in this vector is also an index in the combo box.
    std::vector<unsigned> data;
    for (int i = 0; i < m_cbPort->count(); ++i) {
        data.push_back(m_cbPort->itemData(i).toUInt());
    }
    m_cbPort->setCurrentIndex(ItemForPort(data, n, m_cbPort->currentIndex()));
    m_cbRate->setCurrentIndex(RateIndexOf(m_choice.rate));
}

void PortChooserDialog::PortsChanged() {
    // Index, data and text are read before the list is filled again, because the item may move or
    // vanish.
    const int index = m_cbPort->currentIndex();
    const QVariant chosen = m_cbPort->itemData(index);
    QString text = m_cbPort->itemText(index);
    SortedComboAdapter adapter(*m_cbPort);
    m_ports.ListPorts(adapter, m_choice.port);
    if (index <= 0) {
        m_cbPort->setCurrentIndex(0);  // " None" stays chosen, or nothing was
        return;
    }
    // Looked up by data, not by text. If nothing matches, the old item is put back with a mark, so
    // the user's choice does not silently switch to another port.
    const int again = m_cbPort->findData(chosen);
    if (again >= 0) {
        m_cbPort->setCurrentIndex(again);
        return;
    }
    // A port already marked at an earlier change keeps its single mark.
    if (!text.endsWith(QLatin1String(kGoneMark))) {
        text += QLatin1String(kGoneMark);
    }
    const int marked = adapter.AddString(text.toStdString());
    m_cbPort->setItemData(marked, chosen);
    m_cbPort->setCurrentIndex(marked);
}

QString PortChooserDialog::FailureText() const {
    return m_failure->text();
}

// Measures the wrapped text at a fixed width and sets the dialog's height from the original bottom
// edge plus a margin of 7 units. A second failure therefore replaces the first text and does not
// make the dialog grow twice.
void PortChooserDialog::ShowFailure(const std::string& text) {
    const DialogUnits du(font());
    const QRect area = du.Rect(9, 151, 195, 0);
    m_failure->setText(QString::fromStdString(text));
    const int height = m_failure->heightForWidth(area.width());
    m_failure->setGeometry(area.x(), area.y(), area.width(), height);
    m_failure->show();
    setFixedSize(du.Rect(0, 0, 213, 151).width(), area.y() + height + du.Y(7));
}

void PortChooserDialog::accept() {
    const int index = m_cbPort->currentIndex();
    // The low 16 bits are the position in the port list and the high 16 the port number:
    // 0x00030001 is port 3 at position 1. With no item selected, the position becomes 65535, which
    // the range test below is meant to turn away.
    const unsigned data = index >= 0 ? m_cbPort->itemData(index).toUInt() : 0xFFFFFFFFU;
    const int position = static_cast<int>(data & 0xFFFFU);
    // An edited rate text does not count: only a chosen item does.
    const bool chosen = m_cbRate->currentIndex() >= 0 &&
                        m_cbRate->currentText() == m_cbRate->itemText(m_cbRate->currentIndex());
    const int rate = RateOfIndex(chosen ? m_cbRate->currentIndex() : -1);
    if (index > 0 && m_cbPort->itemText(index).endsWith(QLatin1String(kGoneMark))) {
        // Its position is the old list's; the number and name still say which port it was.
        QString text = m_cbPort->itemText(index);
        text.chop(static_cast<int>(std::strlen(kGoneMark)));
        m_link.Close();
        m_choice = PortChoice{static_cast<int>(data >> 16), text.toStdString(), rate};
        m_end = PortDialogEnd::Absent;
        QDialog::accept();
        return;
    }
    if (position < m_ports.Count()) {
        // The old link is closed before the new port is tried. On failure m_choice and m_end keep
        // their former values, and the user can pick again.
        m_link.Close();
        m_link.SetMode(LinkMode::Idle, true);
        if (index > 0) {
            const MSerInfo& entry = m_ports.At(position);
            if (!m_link.Open(entry.nPort, entry.strFriendlyName)) {
                // Stays open with the same selection, and says why.
                const std::string label = entry.strDevice.empty()
                                              ? entry.strPortName
                                              : entry.strDevice + " (" + entry.strPortName + ")";
                // If the open failed but the link recorded no error kind, Failed is used, so the
                // message does not report None.
                ShowFailure(OpenErrorText(m_link.OpenError() == SerialError::None
                                              ? SerialError::Failed
                                              : m_link.OpenError(),
                                          label, m_link.OpenErrorReason()));
                return;
            }
            m_choice = PortChoice{entry.nPort, entry.strFriendlyName, rate};
            m_end = PortDialogEnd::Opened;
        } else {
            // The first item means no port: the link stays closed, and the earlier port number and
            // name are kept with the new rate.
            m_choice.rate = rate;
            m_end = PortDialogEnd::NoPort;
        }
    }
    QDialog::accept();
}

}  // namespace wexley

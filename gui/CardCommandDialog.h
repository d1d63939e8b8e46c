// The card command dialog of a terminal window: show commands to one card or to all,
// with its own card address, show number and modifier. Hidden, never ended, while its
// window exists.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace wexley {

class CardCommandDialog : public QDialog {
    Q_OBJECT
public:
    explicit CardCommandDialog(QWidget* parent = nullptr);

    // Sends the command of button `id` (an identifier of the dialog's fourteen buttons).
    void OnButton(int id);

    QLineEdit& AddressField() { return *m_address; }
    QLineEdit& ShowNumberField() { return *m_showNumber; }
    QLineEdit& ModifierField() { return *m_modifier; }
    QPushButton* Button(int id) const;

signals:
    // A show command for the card; its window sends it behind the keys that wait.
    void messageComposed(const std::string& message);

protected:
    void reject() override;  // close box and Escape: hide
    void accept() override;  // Enter: hide
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_address;
    QLineEdit* m_showNumber;
    QLineEdit* m_modifier;
    QList<QPushButton*> m_buttons;
};

}  // namespace wexley

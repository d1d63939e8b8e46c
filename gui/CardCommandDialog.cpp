/*
 * Lets the user compose a show command from an address, a selection number and a modifier, and
 * emits the finished message instead of sending it itself. The table kPlaces drives both halves:
 * the constructor builds the buttons from it, and OnButton looks the clicked id up in it to learn
 * which command to compose and for whom. Ending the dialog just hides it, so the fields keep their
 * contents for the next time it is shown.
 */
#include "CardCommandDialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CardMessages.h"
#include "DialogUnits.h"
#include "Dialogs.h"
#include "Ids.h"

namespace wexley {

namespace {

// The same command can stand in the table twice, as Play does: `allCards` tells the two apart and
// goes into both the caption and the message. The id must be unique, since OnButton and Button
// stop at the first match.
struct Place {
    int id;
    int x;
    int y;
    ShowCommand command;
    bool allCards;
};
// Template 134's button positions (dialog units); every button is 63 x 16.
constexpr Place kPlaces[] = {
    {ids::kAllPlayButton, 96, 21, ShowCommand::Play, true},
    {ids::kAllStopButton, 96, 43, ShowCommand::Stop, true},
    {ids::kAllStopAtEndButton, 96, 64, ShowCommand::StopAtEnd, true},
    {ids::kAllSelectShowButton, 172, 21, ShowCommand::SelectShow, true},
    {ids::kAllLoopButton, 172, 43, ShowCommand::Loop, true},
    {ids::kEchoOffButton, 172, 64, ShowCommand::EchoOff, true},
    {ids::kPauseButton, 19, 107, ShowCommand::Pause, false},
    {ids::kResumeButton, 19, 149, ShowCommand::Resume, false},
    {ids::kCardPlayButton, 96, 107, ShowCommand::Play, false},
    {ids::kCardStopButton, 96, 128, ShowCommand::Stop, false},
    {ids::kCardStopAtEndButton, 96, 149, ShowCommand::StopAtEnd, false},
    {ids::kCardSelectShowButton, 172, 107, ShowCommand::SelectShow, false},
    {ids::kCardLoopButton, 172, 128, ShowCommand::Loop, false},
    {ids::kEchoOnButton, 172, 149, ShowCommand::EchoOn, false},
};

}  // namespace

CardCommandDialog::CardCommandDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("Dumb Tessel Control"));
    const DialogUnits du(font());
    auto px = [&du](int x, int y, int w, int h) { return du.Rect(x, y, w, h); };
    setFixedSize(px(0, 0, 252, 181).size());
    // The caption spans units 9 to 78 and the edit field 30 to 58, so both are centred at about 44
    // and the field sits under its caption.
    auto field = [&](const QString& caption, int y, int fieldY) {
        auto* label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(px(9, y, 69, 10));
        auto* edit = new QLineEdit(this);
        edit->setAlignment(Qt::AlignCenter);
        edit->setGeometry(px(30, fieldY, 28, 13));
        return edit;
    };
    m_address = field(tr("Card Address:"), 7, 20);
    m_showNumber = field(tr("Selection Number:"), 35, 49);
    m_showNumber->setText(QStringLiteral("00"));
    m_modifier = field(tr("Modifier:"), 65, 77);
    m_modifier->setMaxLength(1);
    // textEdited reports the user's edits and not setText, so putting the capital back does not
    // call this handler again.
    connect(m_modifier, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text != text.toUpper()) {
            m_modifier->setText(text.toUpper());  // typed letters become capitals
        }
    });
    (new QGroupBox(tr(" All Cards "), this))->setGeometry(px(84, 7, 161, 81));
    (new QGroupBox(tr(" Addressed Card "), this))->setGeometry(px(7, 93, 238, 81));
    for (const Place& place : kPlaces) {
        auto* push = new QPushButton(
            QString::fromLatin1(ShowCommandCaption(place.command, place.allCards)), this);
        push->setGeometry(px(place.x, place.y, 63, 16));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them from a text field. keyPressEvent depends on this being off.
        push->setAutoDefault(false);
        push->setProperty("commandId", place.id);
        connect(push, &QPushButton::clicked, this, [this, id = place.id] { OnButton(id); });
        m_buttons.append(push);
    }
    hide();
}

// Finds a button by the id stored as its property; the result is null for an id that is not in
// kPlaces.
QPushButton* CardCommandDialog::Button(int id) const {
    for (QPushButton* button : m_buttons) {
        if (button->property("commandId").toInt() == id) {
            return button;
        }
    }
    return nullptr;
}

void CardCommandDialog::OnButton(int id) {
    for (const Place& button : kPlaces) {
        if (button.id != id) {
            continue;
        }
        // The fields are read afresh at each click, so nothing has to be kept in step while the
        // user types.
        const ShowCommandFields fields{m_address->text().toStdString(),
                                       m_showNumber->text().toStdString(),
                                       m_modifier->text().toStdString()};
        std::string message;
        const CardCheck check =
            ComposeShowCommand(button.command, button.allCards, fields, message);
        // On a failed check nothing is emitted and the dialog stays open for a correction. A bad
        // modifier is cleared; the other fields keep their text.
        if (check != CardCheck::Ok) {
            Dialogs::Current().Message(this, QString::fromLatin1(CardCheckText(check)));
            if (check == CardCheck::BadModifier) {
                m_modifier->clear();
            }
            return;
        }
        emit messageComposed(message);
        return;
    }
}

// Escape and the close button end up here. QDialog's own reject is not called, so no result is set
// and no finished signal is sent.
void CardCommandDialog::reject() {
    hide();
}

void CardCommandDialog::accept() {
    hide();
}

// The form has no default button: Enter on a focused button presses it (as a dialog's
// focused button is its default), Enter anywhere else ends the dialog, which only hides it.
void CardCommandDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the keypad carries the keypad flag, so that flag is ignored. With Shift, Ctrl or
    // Alt held, the key goes to QDialog like any other.
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button != nullptr) {
        button->click();
    } else {
        accept();
    }
    event->accept();
}

}  // namespace wexley

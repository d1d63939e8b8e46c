// Counts the events of one type that reach an object; install it as the object's event filter.
#pragma once

#include <QEvent>
#include <QObject>

namespace wexley {

class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : m_type(type) {}
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == m_type ? 1 : 0;
        return false;
    }

private:
    QEvent::Type m_type;
};

}  // namespace wexley

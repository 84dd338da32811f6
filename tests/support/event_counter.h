// Counts the events of one type a widget receives (install it as an event filter).
#pragma once

#include <QEvent>
#include <QObject>

namespace kemro::test {

class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : m_type(type) {}
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == m_type;
        return false;
    }

private:
    QEvent::Type m_type;
};

}  // namespace kemro::test

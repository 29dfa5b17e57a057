#pragma once
// Lets pending events run during a long walk without paying for it after every step: a step
// asks whether a slice of work time has passed, and only then the events run. The window stays
// responsive (a slice is far below what a person notices) while a walk of many small steps
// keeps its speed.
#include "platform/Events.h"

#include <QElapsedTimer>

namespace vantor {

class EventPacer {
public:
    static constexpr qint64 kSliceMs = 20;

    EventPacer() { m_since.start(); }

    // True once the current slice is used up.
    bool due() const { return m_since.elapsed() >= kSliceMs; }
    // Lets pending events run and starts a new slice.
    void yieldNow()
    {
        DoEvents();
        m_since.restart();
    }
    void yieldIfDue()
    {
        if (due())
            yieldNow();
    }

private:
    QElapsedTimer m_since;
};

}  // namespace vantor

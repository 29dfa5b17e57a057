#pragma once
// Lets pending events run during a long walk without paying for it after every step: a step
// asks whether a slice of work time has passed, and only then the events run. The window stays
// responsive (a slice is far below what a person notices) while a walk of many small steps
// keeps its speed.
#include "platform/Clock.h"
#include "platform/Events.h"

namespace vantor {

class EventPacer {
public:
    static constexpr qint64 kSliceMs = 20;

    // Measures its slices on `clock`, which must outlive the pacer.
    explicit EventPacer(const IClock &clock) : m_since(clock) {}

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
    ClockTimer m_since;
};

}  // namespace vantor

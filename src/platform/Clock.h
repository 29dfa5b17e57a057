#pragma once
// The time of day as the scanner sees it, and a steady count of milliseconds for measuring how
// long work has run. Tests hand in a clock they set by hand.
#include <QDateTime>

#include <functional>

namespace vantor {

class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    // Today's date in the catalogue's "yyyy-mm-dd" form.
    QString todayText() const { return today().toString(QStringLiteral("yyyy-MM-dd")); }
    // Lets `ms` milliseconds pass before a retry. The real clock waits with pending events
    // running (a stop request is seen meanwhile); a test clock simply moves on.
    virtual void wait(int ms) = 0;
    // Milliseconds since an arbitrary start, never going back (a change of the time of day does
    // not move it): only the difference of two readings means anything.
    virtual qint64 elapsedMs() const = 0;
};

// A start on the clock's steady count, answering how long ago it was.
class ClockTimer {
public:
    explicit ClockTimer(const IClock &clock) : m_clock(&clock), m_start(clock.elapsedMs()) {}
    qint64 elapsed() const { return m_clock->elapsedMs() - m_start; }
    void restart() { m_start = m_clock->elapsedMs(); }

private:
    const IClock *m_clock;
    qint64 m_start;
};

// The machine's steady count of milliseconds, for the platform's own short waits below the
// workers (which take their time from an IClock); SystemClock::elapsedMs() reads it too.
qint64 SteadyMs();

class SystemClock final : public IClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void wait(int ms) override;
    qint64 elapsedMs() const override;
};

}  // namespace vantor

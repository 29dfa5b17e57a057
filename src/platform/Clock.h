#pragma once
// The time of day as the scanner sees it. Tests hand in a clock they set by hand.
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
};

class SystemClock final : public IClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void wait(int ms) override;
};

class ManualClock final : public IClock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(12, 0)))
        : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advanceSecs(qint64 s) { m_now = m_now.addSecs(s); }
    void wait(int ms) override
    {
        m_now = m_now.addMSecs(ms);
        ++waits;
        if (onWait)
            onWait();
    }
    int waits = 0;                  // calls of wait()
    std::function<void()> onWait;   // runs after each wait: what happened meanwhile

private:
    QDateTime m_now;
};

}  // namespace vantor

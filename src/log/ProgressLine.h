#pragma once
// The progress line of a single run on a terminal: files done of the total, the reading speed
// and the time left, rewritten in place ("\r" and erase to the end of the line), at most a few
// times a second. Nothing is written when the output is not a terminal, so logs and pipes get
// the summary line only.
#include <QString>

#include <functional>

namespace vantor {

class IClock;

// "3.2 s" below a minute, "4:05" below an hour, "1:02:03" above.
QString ElapsedText(qint64 ms);

class ProgressLine {
public:
    // Shortest time between two rewrites of the line.
    static constexpr qint64 kRewriteMs = 250;

    // `write` prints a text as it stands (the caller's standard error); `terminal` says whether
    // that is a terminal. The clock must outlive this object.
    ProgressLine(const IClock &clock, std::function<void(const QString &)> write, bool terminal);

    // Shows the progress of `what` ("Completing rows"): `done` of `total` files and `bytes`
    // read since the work began. The first call of a new `what` starts its speed and time left.
    void show(const QString &what, qint64 done, qint64 total, qint64 bytes);
    // Erases the line, so that what follows starts on a clean one.
    void clear();

    // The text of one line: "Completing rows: 12 of 340, 25.3 MB/s, 1:20 left". The speed and
    // the time left need some time and work done; until then they are left out.
    static QString Text(const QString &what, qint64 done, qint64 total, qint64 bytes, qint64 elapsedMs);

private:
    const IClock &m_clock;
    std::function<void(const QString &)> m_write;
    bool m_terminal;
    QString m_what;
    qint64 m_startMs = 0;
    qint64 m_shownMs = -1;
    bool m_onScreen = false;
};

}  // namespace vantor

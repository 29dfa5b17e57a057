#pragma once
// The progress line of a single run (`--once`, `--scan-disc`) on standard error while it is a
// terminal: a timer samples what the work has done, between its steps, and rewrites the line.
#include "log/ProgressLine.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace vantor {

class IClock;

class RunProgress : public QObject {
public:
    static constexpr int kSampleMs = 20;

    struct Sample {
        QString what;     // "" : nothing to show now
        qint64 done = 0;
        qint64 total = 0;
        qint64 bytes = 0;
    };
    // `sample` is asked every kSampleMs while events run.
    RunProgress(const IClock &clock, std::function<Sample()> sample);
    ~RunProgress() override;

    // Whether standard error is a terminal (nothing is shown otherwise).
    static bool StandardErrorIsTerminal();

private:
    void tick();

    std::function<Sample()> m_sample;
    ProgressLine m_line;
    QTimer m_timer;
};

}  // namespace vantor

#include "app/RunProgress.h"

#include <cstdio>
#include <unistd.h>

namespace vantor {

RunProgress::RunProgress(const IClock &clock, std::function<Sample()> sample)
    : m_sample(std::move(sample)),
      m_line(clock, [](const QString &text) {
          std::fputs(text.toLocal8Bit().constData(), stderr);
          std::fflush(stderr);
      }, StandardErrorIsTerminal())
{
    if (!StandardErrorIsTerminal())
        return;
    // Sampled as often as the work lets events run; the line itself is rewritten less often,
    // but shows each new stage of the work at once.
    m_timer.setInterval(kSampleMs);
    connect(&m_timer, &QTimer::timeout, this, &RunProgress::tick);
    m_timer.start();
    tick();
}

RunProgress::~RunProgress()
{
    m_line.clear();
}

bool RunProgress::StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void RunProgress::tick()
{
    const Sample now = m_sample();
    if (!now.what.isEmpty())
        m_line.show(now.what, now.done, now.total, now.bytes);
}

}  // namespace vantor

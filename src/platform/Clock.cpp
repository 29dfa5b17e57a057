/*
 * Backs the real clock: waits let pending events run, and elapsed time reads the steady
 * millisecond count.
 */
#include "platform/Clock.h"

#include "platform/Events.h"

#include <chrono>

namespace vantor {

void SystemClock::wait(int ms)
{
    WaitWithEvents(ms);
}

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 SystemClock::elapsedMs() const
{
    return SteadyMs();
}

}  // namespace vantor

#include "platform/Clock.h"

#include "platform/Events.h"

namespace vantor {

void SystemClock::wait(int ms)
{
    WaitWithEvents(ms);
}

}  // namespace vantor

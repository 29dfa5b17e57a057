#pragma once
// "Let pending window messages run": workers call this between steps so that timers, clicks and
// key presses are handled while they work. Safe to call without an application object.
namespace vantor {
void DoEvents();
// Lets `ms` milliseconds pass while pending events run, without spinning; sleeps when there is
// no application object.
void WaitWithEvents(int ms);
}

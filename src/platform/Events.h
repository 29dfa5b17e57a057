#pragma once
// "Let pending window messages run": workers call this between steps so that timers, clicks and
// key presses are handled while they work. Safe to call without an application object.
namespace vantor {
void DoEvents();
}

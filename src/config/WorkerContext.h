#pragma once
// What every background worker shares with the main window, handed in at construction in one
// piece instead of one parameter each: the platform, the run state, the setting controls, the
// status line, the log, the host settings and the window's actions. A worker takes this plus
// only what is its own (its catalogue, probe, measurement, timers, buttons, hooks).
//
// The context holds references only and is copied by value: a worker keeps the references, not
// the context, so a context built on the stack may go out of scope once the workers are built.
// Everything it refers to must outlive every worker built from it. The catalogue is not part of
// it: it belongs to a layer above this one, and each worker names its own.
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "log/LogBox.h"
#include "platform/Env.h"
#include "platform/WindowActions.h"

namespace vantor {

struct WorkerContext {
    const Env &env;
    RunState &state;
    ScannerControls &controls;
    StatusLine &status;
    LogBox &log;
    HostSettings &host;
    const WindowActions &window;
};

}  // namespace vantor

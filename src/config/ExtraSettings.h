#pragma once
// Settings of this program that vantor.ini has no line for, in a file of their own beside it,
// vantor-extra.ini, so that vantor.ini keeps its exact format. Same form: 8-bit text, one
// "key - value" line each, CR LF line ends.
//
//   Run On Battery - 0    background work holds while the machine runs on battery (1: it runs)
//
// A missing file is written with the defaults, so the user finds every setting to change; an
// unreadable file or a line that is not understood leaves the default.
#include "platform/Result.h"

#include <QString>

namespace vantor {

struct Env;

class ExtraSettings {
public:
    explicit ExtraSettings(const Env &env);

    // Reads the file (writing the defaults when there is none). A failure says why the file could
    // not be read or written; the defaults then hold, and the next load tries again.
    Status load();

    bool runOnBattery() const { return m_runOnBattery; }
    QString path() const;

private:
    const Env &m_env;
    bool m_runOnBattery = false;
};

}  // namespace vantor

#pragma once
// A process table the test sets by hand.
#include "platform/Processes.h"

#include <QStringList>

namespace vantor::test {

class FakeProcesses final : public IProcesses {
public:
    bool ProcessRunning(const QString &name) const override
    {
        for (const QString &p : running)
            if (p.contains(name, Qt::CaseInsensitive))
                return true;
        return false;
    }
    QStringList running;
};

}  // namespace vantor::test

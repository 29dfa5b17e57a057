#include "platform/Events.h"

#include <QCoreApplication>

namespace vantor {

void DoEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace vantor

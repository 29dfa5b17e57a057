#include "platform/PowerSupply.h"

#include <QDir>
#include <QFile>

namespace vantor {

namespace {

// The first line of an attribute file; "" when it cannot be read.
QString attribute(const QDir &supply, const char *name)
{
    QFile file(supply.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readLine(64)).trimmed();
}

}  // namespace

bool SysfsPowerSupply::onBattery() const
{
    const QDir folder(m_folder);
    bool discharging = false;
    // Supplies are links into the device tree: follow them.
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QDir supply(folder.filePath(name));
        const QString type = attribute(supply, "type");
        if (type == u"Battery") {
            discharging = discharging || attribute(supply, "status") == u"Discharging";
        } else if (attribute(supply, "online") == u"1") {
            return false;  // mains, USB or another outside supply feeds the machine
        }
    }
    return discharging;
}

}  // namespace vantor

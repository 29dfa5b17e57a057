#pragma once
// A power-supply folder laid out like the kernel's (/sys/class/power_supply) in a temporary
// folder: one sub-folder per supply with its "type", "online" and "status" files.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vantor::test {

class FakePowerSupply {
public:
    QString folder() const { return m_dir.path(); }

    // A mains adapter "AC", online or not.
    void mains(bool online) { supply(QStringLiteral("AC"), {{"type", "Mains"}, {"online", online ? "1" : "0"}}); }
    // A battery "BAT0" with its status ("Discharging", "Charging", "Full").
    void battery(const char *status) { supply(QStringLiteral("BAT0"), {{"type", "Battery"}, {"status", status}}); }
    // On battery: the adapter is off line and the battery discharges.
    void unplug() { mains(false); battery("Discharging"); }
    void plugIn() { mains(true); battery("Charging"); }

private:
    void supply(const QString &name, std::initializer_list<std::pair<const char *, const char *>> attributes)
    {
        const QDir dir(m_dir.path());
        dir.mkpath(name);
        for (const auto &[file, value] : attributes) {
            QFile f(dir.filePath(name + u'/' + QString::fromLatin1(file)));
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(value) + '\n');
        }
    }

    QTemporaryDir m_dir;
};

}  // namespace vantor::test

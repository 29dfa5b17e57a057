#pragma once
// Whether the machine runs on battery now, from the kernel's power-supply folder
// (/sys/class/power_supply: one sub-folder per supply, with its "type", "online" and "status").
// The machine runs on battery when no mains (or USB) supply is online and a battery is
// discharging. Anything that cannot be read counts as mains power, so a desktop, a container
// or an unreadable folder never holds work back.
#include <QString>

namespace vantor {

class IPowerSupply {
public:
    virtual ~IPowerSupply() = default;
    virtual bool onBattery() const = 0;
};

class SysfsPowerSupply final : public IPowerSupply {
public:
    static inline const QString kFolder = QStringLiteral("/sys/class/power_supply");

    // `folder` is the kernel's folder, or one laid out like it.
    explicit SysfsPowerSupply(QString folder = kFolder) : m_folder(std::move(folder)) {}
    bool onBattery() const override;

private:
    QString m_folder;
};

}  // namespace vantor

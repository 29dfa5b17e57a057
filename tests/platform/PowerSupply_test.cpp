// The power supply read from a folder laid out like the kernel's.
#include "platform/PowerSupply.h"

#include "support/FakePowerSupply.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vantor;

TEST(PowerSupply, OnBatteryOnlyWhenNoOutsideSupplyIsOnlineAndABatteryDischarges)
{
    struct Case {
        const char *name;
        // A value of -1 leaves the mains entry out; 0 and 1 write it as off line or online.
        int mains;             // -1 none, 0 off line, 1 online
        const char *battery;   // nullptr: none
        bool onBattery;
    } cases[] = {
        {"desktop: mains only", 1, nullptr, false},
        {"laptop on mains, charging", 1, "Charging", false},
        {"laptop on mains, full", 1, "Full", false},
        {"laptop unplugged", 0, "Discharging", true},
        {"battery without an adapter entry", -1, "Discharging", true},
        {"adapter off line, battery full", 0, "Full", false},
        {"nothing at all", -1, nullptr, false},
    };
    // Battery power needs a discharging battery and no online supply. A full battery with the
    // adapter off line still counts as mains, and a discharging one with no adapter entry counts
    // as battery.
    for (const Case &c : cases) {
        // Each case gets a fresh fake folder, so no entry carries over from the case before.
        test::FakePowerSupply power;
        if (c.mains >= 0)
            power.mains(c.mains == 1);
        if (c.battery)
            power.battery(c.battery);
        EXPECT_EQ(SysfsPowerSupply(power.folder()).onBattery(), c.onBattery) << c.name;
    }
}

TEST(PowerSupply, AFolderThatCannotBeReadMeansMainsPower)
{
    // A folder that does not exist reads as mains power.
    EXPECT_FALSE(SysfsPowerSupply(QStringLiteral("/nonexistent/power_supply")).onBattery());

    test::FakePowerSupply power;
    power.unplug();
    // Unplugged, the folder reads as battery for its owner, so the child's answer of mains below
    // can only come from being unable to read it.
    ASSERT_TRUE(SysfsPowerSupply(power.folder()).onBattery());
    // The folder is the test's own (mode 0700): another user can read nothing of it.
    const QString folder = power.folder();
    const test::ChildRun child = test::RunUnprivileged([folder] {
        return QByteArray(SysfsPowerSupply(folder).onBattery() ? "battery" : "mains");
    });
    ASSERT_TRUE(child.ok) << qPrintable(child.error);
    EXPECT_EQ(child.output, QByteArray("mains"));
}

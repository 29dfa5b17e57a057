#pragma once
// Helpers of the window tests: a desktop that records what the window asks of it, a
// notification area the test clicks, and an environment variable set for one test.
#include "app/Shell.h"
#include "app/view/TrayIcon.h"
#include "support/QtPrinters.h"

#include <QByteArray>
#include <QIcon>
#include <QStringList>

namespace vantor::test {

// Records help, pages, About and closing; `calls` keeps their order.
class RecordingShell final : public IShell {
public:
    void showHelp(const QString &file, int context) override
    {
        calls << QStringLiteral("help %1").arg(context);
        helpFile = file;
    }
    bool openUrl(const QString &url) override
    {
        calls << QStringLiteral("url ") + url;
        return browser;
    }
    void showAbout() override { calls << QStringLiteral("about"); }
    void closeOtherWindows() override { calls << QStringLiteral("close others"); }
    bool hasTray() const override { return tray; }

    QStringList calls;
    QString helpFile;
    bool browser = true;
    bool tray = true;
};

// The notification area as the test sees it.
class FakeTray final : public TraySurface {
public:
    void setVisible(bool on) override { visible = on; }
    void setIcon(const QIcon &i) override { icon = i; ++iconChanges; }
    void setToolTip(const QString &t) override { tip = t; }
    void setMenu(QMenu *m) override { menu = m; }
    void click(Click c) { emit clicked(c); }

    bool visible = false;
    QIcon icon;
    int iconChanges = 0;
    QString tip;
    QMenu *menu = nullptr;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

}  // namespace vantor::test


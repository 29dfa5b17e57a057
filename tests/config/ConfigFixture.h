/*
 * Gives each config test a temporary installation and a way to start the scanner's settings window
 * afresh in it. ConfigTest writes the demo host file before every test, the byte helpers write and
 * read the settings file exactly, with CR LF line ends, and Snapshot flattens every control into
 * text. A test typically starts a window, changes settings, starts another and compares the two
 * snapshots.
 */
#pragma once
// A scanner's settings world for one test: a temporary Pellix installation (program folder
// "<tmp>/Pellix/Vantor", pellix.ini in its parent), the settings controls, the run state, the
// host settings, the settings file and its connected handlers, and scripted message boxes.
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/SettingsFile.h"
#include "config/SettingsHandlers.h"
#include "log/LogBox.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace vantor::test {

// The scanner's window as far as settings go; a fresh one is a fresh start of the program.
struct SettingsWindow {
    // Members are built in declaration order, so settings is built after the controls, state, host
    // and log it takes by reference, and handlers after both controls and settings; reordering the
    // declarations would hand them members not yet constructed.
    explicit SettingsWindow(const Env &env) : settings(env, controls, state, host, &log) {}
    ScannerControls controls;
    RunState state;
    HostSettings host;
    LogBox log;
    SettingsFile settings;
    SettingsHandlers handlers{controls, settings};
};

// Every setting the controls hold, one "name=value" text each, for comparing two windows.
inline QStringList Snapshot(const ScannerControls &c)
{
    const auto check = [](const CheckBox &b) { return QString::number(b.value()); };
    const auto menu = [](const MenuItem &m) { return m.checked() ? QStringLiteral("1") : QStringLiteral("0"); };
    // Each item becomes a mark and its text, joined by '|': items "A" (selected) and "B" give
    // "[x]A|[ ]B", so both selection and order show up in a comparison.
    const auto list = [](const ListBox &l) {
        QStringList out;
        for (int i = 0; i < l.count(); ++i)
            out << (l.selected(i) ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + l.text(i);
        return out.join(u'|');
    };
    // The order is fixed, so two snapshots compare entry by entry; the rotation timer counts as 1
    // while it runs and 0 otherwise.
    QStringList s = {
        QStringLiteral("normal=") + menu(c.mnuSETTINGS_BACKGROUND_NORMAL),
        QStringLiteral("aggressive=") + menu(c.mnuSETTINGS_BACKGROUND_AGGRESSIVE),
        QStringLiteral("veryaggressive=") + menu(c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE),
        QStringLiteral("current=") + menu(c.mnuSETTINGS_DATABASE_CURRENT),
        QStringLiteral("rotate=") + menu(c.mnuSETTINGS_DATABASE_ROTATE),
        QStringLiteral("rotationtimer=") + QString::number(c.tmrCHANGEDATABASES.isActive()),
        QStringLiteral("time=") + check(c.chkTIME),
        QStringLiteral("start=") + c.txtSTARTTIME.text(),
        QStringLiteral("stop=") + c.txtSTOPTIME.text(),
        QStringLiteral("cpu=") + check(c.chkCPU),
        QStringLiteral("threshold=") + c.txtTHRESHHOLD.text(),
        QStringLiteral("lookfor=") + list(c.lstLOOKFOR),
        QStringLiteral("filetypes=") + list(c.lstFILETYPES),
        QStringLiteral("hosttypes=") + list(c.lstFILETYPESLIST),
        QStringLiteral("tasks=") + check(c.chkSCANTASKS),
        QStringLiteral("discover=") + check(c.chkDISCOVERFOLDERS),
        QStringLiteral("scancd=") + check(c.chkSCANCD),
        QStringLiteral("drive=") + c.cboCDDRIVE.text(),
        QStringLiteral("delay=") + c.txtSCANCDDELAY.text(),
        QStringLiteral("nodvd=") + check(c.chkNODVD),
    };
    // Only indexes 1 to 7 of chkDAYOFWEEK are read; whatever sits at index 0 is not part of the
    // snapshot.
    for (int day = 1; day <= 7; ++day)
        s << QStringLiteral("day%1=").arg(day) + check(*c.chkDAYOFWEEK[day]);
    return s;
}

// Every line ends in CR LF, the last one included; characters outside Latin-1 do not survive the
// conversion.
inline QByteArray CrLfLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// Any existing content is truncated; the result is true only when the file opened and every byte
// was written.
inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A missing or unreadable file reads as an empty array, the same as an empty file.
inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The host's file as a demo installation has it.
inline const QStringList &DemoHostIni()
{
    // Built once and shared by every caller; a test wanting other lines passes its own list to
    // writeHostIni.
    static const QStringList lines = {
        QStringLiteral("Database Engine - ACCESS"),
        QStringLiteral("Database Path - C:\\Pellix\\Data\\"),
        QStringLiteral("Thumbnail Spec - _tn"),
        QStringLiteral("Thumbnail Spec Type - suffix"),
        QStringLiteral("File Type - Photos,.jpg"),
        QStringLiteral("File Type - Photos,.gif"),
        QStringLiteral("File Type - photos,.png"),
        QStringLiteral("File Type - Music,.mp3"),
        QStringLiteral("File Type - Music,.wma"),
        QStringLiteral("Cache Thumbs Low - True"),
        QStringLiteral("Cache Thumbs Med - False"),
        QStringLiteral("Cache Thumbs High - 1"),
    };
    return lines;
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here ends the test before its body runs, so no test proceeds without
        // its folder and host file.
        ASSERT_TRUE(env.madeFolder);
        ASSERT_TRUE(writeHostIni(DemoHostIni()));
    }

    QString settingsPath() const { return env.programFolder + QStringLiteral("/vantor.ini"); }
    QString hostIniPath() const { return env.root.path() + QStringLiteral("/Pellix/pellix.ini"); }
    bool writeHostIni(const QStringList &lines) { return WriteBytes(hostIniPath(), CrLfLines(lines)); }
    bool writeSettings(const QByteArray &bytes) { return WriteBytes(settingsPath(), bytes); }
    QByteArray settingsBytes() const { return ReadBytes(settingsPath()); }

    // A new start of the scanner in the same installation.
    SettingsWindow &startWindow()
    {
        // Assigning destroys the previous window, so a reference returned by an earlier call must
        // not be used after this.
        window = std::make_unique<SettingsWindow>(env.env);
        return *window;
    }

    TestEnv env;
    std::unique_ptr<SettingsWindow> window;
};

}  // namespace vantor::test

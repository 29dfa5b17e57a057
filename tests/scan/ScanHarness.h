#pragma once
// A temporary host installation with a connected catalogue (the SQLite file of the
// installation, or a private catalogue on the test PostgreSQL server) and the state a scanning
// worker is built from. Only the clock, the message-box answers and the processes are stand-ins.
#include "support/QtPrinters.h"
#include "support/WorkerRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test {

struct ScanHarness : WorkerRig {
    QStringList statusTexts;   // every status text shown, in order
    int saves = 0;

    // False (with a test failure or skip recorded) when the catalogue cannot be reached.
    bool open(Engine engine)
    {
        if (!openCatalogue(engine, QStringLiteral("tn_"), QStringLiteral("prefix")))
            return false;
        QObject::connect(&status, &StatusLine::changed, [this] { statusTexts.append(status.text()); });
        window.saveSettings = [this] { ++saves; };
        return true;
    }

    void writeTask(const QString &name, const QStringList &folders)
    {
        QByteArray text = "Name - Test task\r\n";
        int n = 1;
        for (const QString &folder : folders)
            text += "Folder -" + QByteArray::number(n++) + "] Local " + folder.toUtf8() + "\"Scan=1\r\n";
        inst.writeFile(Installation::databasePath() + name, text);
    }
};

}  // namespace vantor::test

#pragma once
// The null-data pass wired as the window wires it, over a real catalogue (a file catalogue, or a
// private one on the test PostgreSQL server) and real files on drive C of a temporary
// installation, with a manual clock.
#include "catalogue/Catalogue.h"
#include "catalogue/Measurement.h"
#include "catalogue/NullDataPass.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/WorkerContext.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include <QSqlRecord>
#include "platform/WindowActions.h"
#include "platform/probe/ImageProbe.h"
#include "support/CatalogueFixture.h"
#include "support/Installation.h"

#include <QFile>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vantor::test {

inline const QString kToday = QStringLiteral("2026-03-10");
inline const QString kYesterday = QStringLiteral("2026-03-09");
inline const QString kOkToScan = QStringLiteral("Ok to Scan...");

inline QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(VANTOR_SOURCE_DIR "/tests/fixtures/media/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One row as the folder scan adds it: identity columns, measurements null.
struct NewRow {
    NewRow(QString folder, QString name, QString type = {})
        : filefolder(std::move(folder)), fileName(std::move(name)), fileType(std::move(type)) {}
    NewRow &on(const QString &d) { drive = d; return *this; }
    NewRow &dated(const QVariant &d) { scandate = d; return *this; }
    NewRow &completed() { complete = true; return *this; }
    NewRow &tagged(const QString &t) { tag = t; return *this; }

    QString filefolder;                 // "\Photos\"
    QString fileName;
    QString fileType;
    QString drive = QStringLiteral("C");
    QVariant scandate = kYesterday;     // a null QVariant writes NULL
    bool complete = false;              // measurements already filled
    QString tag;                        // "" = the probe's tag of the file
};

// A Pellix installation with its catalogue (a file catalogue, or a private one on the test
// PostgreSQL server), drive C in a temporary folder, the test clock at kToday and the pass wired
// as the window wires it, with an enabled tmrNULLDATA of 5000 ms.
struct Rig : test::InstalledEnv {
    HostSettings host;
    LogBox log;
    StatusLine status;
    RunState state;
    ScannerControls controls;
    WindowActions window;
    QTimer tmrNULLDATA;
    std::unique_ptr<test::PgCatalogue> pg;
    CatalogueConnection connection{env, host, log};
    Catalogue catalogue{connection};
    ImageProbe probe{files};
    Measurement measure{probe, files};
    NullDataPass pass{WorkerContext{env, state, controls, status, log, host, window}, catalogue, probe, measure,
                      tmrNULLDATA};
    QStringList seen;   // every text the status line showed
    QString skipReason;

    explicit Rig(Engine engine = Engine::Sqlite)
        : InstalledEnv(QDateTime(QDate::fromString(kToday, Qt::ISODate), QTime(9, 0)))
    {
        if (!inst.isValid()) {
            skipReason = inst.error();
            return;
        }
        CatalogueTarget target;
        const bool ready = target.prepare(engine, host);
        pg = std::move(target.pg);
        if (!ready) {
            skipReason = target.notReady();
            return;
        }
        if (!connection.ConnectDatabase()) {
            skipReason = QStringLiteral("cannot open the catalogue: ") + log.text();
            return;
        }
        state.OkToScan = true;
        status.setText(kOkToScan);
        tmrNULLDATA.setInterval(5000);
        tmrNULLDATA.start();
        QObject::connect(&status, &StatusLine::changed, [this] { seen << status.text(); });
    }

    QString winPath(const NewRow &s) const { return s.drive + u':' + s.filefolder + s.fileName; }

    // Writes the file of a row on drive C (none without `bytes`) and adds the row; returns its
    // tag (the probe's tag of the file, or a made-up one for a row without a readable file).
    QString add(const NewRow &s, const std::optional<QByteArray> &bytes = std::nullopt)
    {
        const QString path = winPath(s);
        if (bytes) {
            EXPECT_FALSE(inst.writeFile(path, *bytes).isEmpty()) << path.toStdString();
        }
        const QString folder = s.drive + u':' + s.filefolder;
        QString tag = s.tag.isEmpty() ? probe.TagOfFolderAndFile(path) : s.tag;
        if (tag.isEmpty())
            tag = QStringLiteral("t-") + s.fileName;
        CatalogRecord r;
        r.set(u"Source", QStringLiteral("Scanned"));
        r.set(u"scandate", s.scandate);
        r.set(u"filetag", probe.TagOfFile(path));
        r.set(u"foldertag", probe.TagOfFolder(folder));
        r.set(u"FolderAndFileTag", tag);
        r.set(u"Drive", s.drive);
        r.set(u"islocal", QStringLiteral("Y"));
        r.set(u"filefolder", s.filefolder);
        r.set(u"FileName", s.fileName);
        r.set(u"FileType", s.fileType);
        r.set(u"FileSize", qint32(bytes ? bytes->size() : 0));
        if (s.complete) {
            r.set(u"crc32", QStringLiteral("00000000"));
            r.set(u"md5", QStringLiteral("0").repeated(32));
            r.set(u"Height", 1);
            r.set(u"average_r", 1.0);
            r.set(u"Pattern", QStringLiteral("p"));
            r.set(u"seconds", 1.0);
        }
        const Status inserted = catalogue.insert(r);
        EXPECT_TRUE(inserted) << inserted.error().toStdString();
        return tag;
    }

    std::optional<CatalogRecord> row(const QString &tag)
    {
        RowResult r = catalogue.findByTag(tag);
        EXPECT_TRUE(r) << r.error().toStdString();
        return r.value_or(std::nullopt);
    }

    int scalar(const QString &sql, const QString &tag)
    {
        return connection.run([&] {
            QSqlQuery q(connection.database());
            q.prepare(sql);
            q.addBindValue(tag);
            return q.exec() && q.next() ? q.value(0).toInt() : -1;
        });
    }

    // Runs a statement on the pass's own connection, for setting up a case: "" or the error.
    QString sql(const QString &statement)
    {
        return connection.run([&] {
            QSqlQuery q(connection.database());
            return q.exec(statement) ? QString() : q.lastError().text();
        });
    }

    // The rows of `select` (every column as text, "NULL" for a null), one line each.
    QStringList lines(const QString &select)
    {
        return connection.run([&] {
            QSqlQuery q(connection.database());
            QStringList rows;
            q.exec(select);
            while (q.next()) {
                QStringList fields;
                for (int i = 0; i < q.record().count(); ++i)
                    fields << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
                rows << fields.join(u'|');
            }
            return rows;
        });
    }

    void tick() { pass.tmrNULLDATA_Timer(); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            tick();
            ASSERT_TRUE(tmrNULLDATA.isActive()) << "tick " << i;
        }
    }
};

}  // namespace vantor::test

#define SKIP_UNLESS_READY(rig)                                                \
    if (!(rig).skipReason.isEmpty())                                          \
    GTEST_SKIP() << (rig).skipReason.toStdString()

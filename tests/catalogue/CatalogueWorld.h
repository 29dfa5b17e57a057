#pragma once
// A catalogue to test against, on either engine: the SQLite file of a temporary installation
// ("ACCESS") or a private catalogue on the PostgreSQL test server ("POSTGRESQL"), with the real
// connection and statements over it.
#include "support/CatalogueFixture.h"
#include "support/Installation.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace vantor::test {

class CatalogueWorld : public CatalogueFixture {
public:
    ~CatalogueWorld() { close(); }

    // Builds the catalogue and connects. False with `skipReason` when the engine is not
    // available here, with `error` when building or connecting failed.
    bool setUp(Engine engine)
    {
        if (!installed.inst.isValid()) {
            error = installed.inst.error();
            return false;
        }
        return open(engine, installed.env, host, log);
    }

    qint64 count(const QString &table, const QString &tag) const
    {
        return scalar(QStringLiteral("select count(*) from %1 where folderandfiletag = ?").arg(table), {tag}).toLongLong();
    }

    static QString folderTag(const QString &drive, const QString &folder)
    {
        return QString::fromLatin1(QCryptographicHash::hash((drive + folder).toUtf8(), QCryptographicHash::Md5).toHex());
    }

    // A new row as the folder scan adds it: the identity columns in the scanner's order.
    static CatalogRecord newRow(const QString &tag, const QString &drive, const QString &folder, const QString &name,
                                const QString &fileType = QStringLiteral("Photos"))
    {
        CatalogRecord r;
        r.set(u"Source", QStringLiteral("Scanned"));
        r.set(u"scandate", QStringLiteral("2026-01-05"));
        r.set(u"filetag", QStringLiteral("f") + tag);
        r.set(u"foldertag", folderTag(drive.toUpper(), folder));
        r.set(u"FolderAndFileTag", tag);
        r.set(u"Drive", drive);
        r.set(u"islocal", QStringLiteral("Y"));
        r.set(u"Media", QStringLiteral("FIXED"));
        r.set(u"Volume", QStringLiteral("DATA"));
        r.set(u"filefolder", folder);
        r.set(u"FileName", name);
        r.set(u"FileType", fileType);
        r.set(u"basename", name.section(u'.', 0, 0));
        r.set(u"basefilter", name.section(u'.', 0, 0).toLower());
        r.set(u"filedate", QDateTime(QDate(2025, 12, 24), QTime(18, 30, 15)));
        r.set(u"FileSize", 1234);
        r.set(u"diskspace", 4096);
        return r;
    }

    InstalledEnv installed;
    HostSettings host;
    LogBox log;
};

// A test run once per engine on a fresh CatalogueWorld `w`: skipped where the engine is not
// available here, failed where the catalogue cannot be built.
class CatalogueWorldTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!w.setUp(GetParam())) {
            if (!w.skipReason.isEmpty())
                GTEST_SKIP() << w.skipReason.toStdString();
            FAIL() << w.error.toStdString();
        }
    }

    CatalogueWorld w;
};

}  // namespace vantor::test

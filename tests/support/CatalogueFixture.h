#pragma once
// The catalogue a test runs against, on either engine (CatalogueTarget.h), with the real
// connection and statements over it.
//
// Header-only: it uses the db and catalogue layers, which the support library does not link;
// the test programs that include it link them.
#include "support/CatalogueTarget.h"

#include "catalogue/Catalogue.h"
#include "config/ScannerControls.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include "platform/Env.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor::test {

// The file types of a test installation (Photos .jpg .gif, Music .mp3 .wma) in lstFILETYPESLIST,
// and in lstFILETYPES the same extensions, those in `selected` selected for scanning.
inline void SelectFileTypes(ScannerControls &controls, const QStringList &selected)
{
    for (const char *entry : {"Photos,.jpg", "Photos,.gif", "Music,.mp3", "Music,.wma"})
        controls.lstFILETYPESLIST.addItem(QString::fromLatin1(entry));
    for (const char *type : {".jpg", ".gif", ".mp3", ".wma"}) {
        controls.lstFILETYPES.addItem(QString::fromLatin1(type));
        controls.lstFILETYPES.setSelected(controls.lstFILETYPES.count() - 1,
                                          selected.contains(QString::fromLatin1(type)));
    }
}

// A target with the real connection and catalogue over it, and helpers that run SQL there.
// Harnesses derive from it beside their own environment, settings and log. Those are destroyed
// before a base class, so a harness calls close() in its destructor: the connection must not
// outlive what it refers to.
class CatalogueFixture : public CatalogueTarget {
public:
    // prepare(), then the connection and catalogue over `env`, `host` and `log`, connected.
    // False with `skipReason` or `error` as prepare(); `error` also when connecting fails.
    bool open(Engine engine, const Env &env, HostSettings &host, LogBox &log)
    {
        if (!prepare(engine, host))
            return false;
        connection = std::make_unique<CatalogueConnection>(env, host, log);
        catalogue = std::make_unique<Catalogue>(*connection);
        if (!connection->ConnectDatabase()) {
            error = QStringLiteral("cannot connect: ") + log.text();
            return false;
        }
        return true;
    }

    // Drops the catalogue and the connection, then the server catalogue.
    void close()
    {
        catalogue.reset();
        connection.reset();
        pg.reset();
    }

    // Runs SQL on the open connection; the rows come back as lists of column texts, a null
    // column as `nullText`. A failed statement is a test failure.
    std::vector<QStringList> query(const QString &sql) const
    {
        QString error;
        std::vector<QStringList> rows = connection->run([&] {
            std::vector<QStringList> read;
            QSqlQuery q(connection->database());
            if (!q.exec(sql)) {
                error = q.lastError().text();
                return read;
            }
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << (q.value(i).isNull() ? nullText : q.value(i).toString());
                read.push_back(row);
            }
            return read;
        });
        if (!error.isEmpty())
            ADD_FAILURE() << sql.toStdString() << ": " << error.toStdString();
        return rows;
    }
    // Runs a statement on the open connection; "" or the database's error.
    QString run(const QString &sql) const
    {
        return connection->run([&] {
            QSqlQuery q(connection->database());
            return q.exec(sql) ? QString() : q.lastError().text();
        });
    }
    // Runs a statement on the open connection; a failure is a test failure.
    void exec(const QString &sql) const
    {
        const QString failure = run(sql);
        EXPECT_TRUE(failure.isEmpty()) << sql.toStdString() << ": " << failure.toStdString();
    }
    // The first column of the first row; an invalid value when there is none or the query fails.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const
    {
        return connection->run([&] {
            QSqlQuery q(connection->database());
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            return q.exec() && q.next() ? q.value(0) : QVariant();
        });
    }
    // Sorted "filefolder|FileName" of every filedata row.
    QStringList catalogued() const
    {
        QStringList out;
        for (const QStringList &row : query(QStringLiteral("select filefolder, FileName from filedata")))
            out << row[0] + u'|' + row[1];
        out.sort();
        return out;
    }

    std::unique_ptr<CatalogueConnection> connection;
    std::unique_ptr<Catalogue> catalogue;
    QString nullText;   // what query() shows for a null column
};

}  // namespace vantor::test

#pragma once
// One row of filedata: fields read by column name (names compare without regard to case) with
// null tests, and the assignments made to it, kept in the order they were made so that an insert
// writes the identity columns in the scanner's order and an update writes only what changed.
#include <QString>
#include <QVariant>
#include <QVector>
#include <utility>

namespace vantor {

class CatalogRecord {
public:
    // A field's value; an invalid/null QVariant when the column is absent or NULL.
    QVariant value(QStringView column) const;
    bool isNull(QStringView column) const;
    QString text(QStringView column) const { return value(column).toString(); }
    // Assigns a field (a null QVariant writes NULL). A second assignment to the same column
    // replaces the value but keeps the column's first place in the order.
    void set(QStringView column, const QVariant &v);

    // The key column ID; 0 for a row not read from the catalogue.
    qint32 id() const;
    // Rebuilds the file's path: Drive & ":" & filefolder & FileName.
    QString fullPath() const;

    // Column/value pairs as read (all columns of the row, in the catalogue's order).
    const QVector<std::pair<QString, QVariant>> &fields() const { return m_fields; }
    // Assignments since the row was read or created, in order.
    const QVector<std::pair<QString, QVariant>> &assigned() const { return m_assigned; }
    void clearAssigned() { m_assigned.clear(); }
    // After the assignments were written: they become the row's values (replacing what was read)
    // and are cleared. A valid `id` becomes the row's ID (a row just added).
    void settleAssigned(const QVariant &id = QVariant());

    // Used by the catalogue when it reads a row.
    void addReadField(const QString &column, const QVariant &v) { m_fields.push_back({column, v}); }

private:
    QVector<std::pair<QString, QVariant>> m_fields;
    QVector<std::pair<QString, QVariant>> m_assigned;
};

}  // namespace vantor

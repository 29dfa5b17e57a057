#pragma once
// Which catalogue rows are this scanner's own. A server catalogue may be shared by the scanners
// of several machines, each with its own drive table, and a drive letter may hold another medium
// than the one whose rows were written under it. A row is this scanner's only when its Drive is
// a letter of this machine's drive table and its Volume is the label that drive has now; every
// other row is another machine's or another medium's, and is never verified, completed, weeded
// or counted here (a file of the same name on this machine says nothing about it).
//
// The condition is one SQL fragment with its bound values, appended to a selection's where
// clause, so that the selections keep their own shape and indexes.
#include <QString>
#include <QVariantList>

namespace vantor {

class DriveTable;
class IClock;

class RowOwnership {
public:
    // How long the labels read from the drive table serve before they are read again: a label
    // of a removable medium can change between two ticks, but reading every label for every
    // statement would cost more than the statement.
    static constexpr qint64 kLabelsMs = 1000;

    // Both references must outlive the object.
    RowOwnership(const DriveTable &drives, const IClock &clock);

    // " and ((Drive in (?, ?) and Volume = ?) or ...)" for every drive of the table, its values
    // appended to `values` in order. A drive without a label owns the rows whose Volume is empty
    // or null (an empty label is stored either way). No drive at all: no row is this scanner's.
    QString clause(QVariantList &values) const;

private:
    void refresh() const;

    const DriveTable &m_drives;
    const IClock &m_clock;
    mutable QString m_clause;
    mutable QVariantList m_values;
    mutable qint64 m_readAt = 0;
    mutable bool m_read = false;
};

}  // namespace vantor

#pragma once
// Which catalogue rows are this scanner's own.
//
// A file catalogue belongs to one machine: the rows of its fixed and network drives are its own
// by drive letter, whatever label the drive had when they were written, so relabelling a drive
// (in drives.ini or on the file system) leaves its rows looked after. Removable and optical
// drives hold one medium after another under the same letter: their rows are the medium's whose
// label the drive shows now.
//
// A server catalogue may be shared by the scanners of several machines, each with its own drive
// table: a row is this scanner's only when its Drive is a letter of this machine's drive table
// and its Volume is the label that drive has now; every other row is another machine's or
// another medium's, and is never verified, completed, weeded or counted here (a file of the same
// name on this machine says nothing about it). Rows of this machine's fixed and network drives
// under another label (left by a relabel, or another machine's) are counted and reported
// instead (Catalogue::relabelledRows).
//
// The condition is one SQL fragment with its bound values, appended to a selection's where
// clause, so that the selections keep their own shape and indexes.
#include <QString>
#include <QVariantList>
#include <QVector>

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
    // appended to `values` in order; on a catalogue that is not `shared`, " Drive in (?, ?)" alone
    // for fixed and network drives. A drive without a label owns the rows whose Volume is empty
    // or null (an empty label is stored either way). No drive at all: no row is this scanner's.
    QString clause(QVariantList &values, bool shared) const;

    // A fixed or network drive of this machine and its label now.
    struct FixedDrive {
        QChar letter;
        QString label;
    };
    QVector<FixedDrive> fixedDrives() const;

private:
    struct Clause {
        QString text;
        QVariantList values;
    };
    void refresh() const;

    const DriveTable &m_drives;
    const IClock &m_clock;
    mutable Clause m_shared;      // by letter and label
    mutable Clause m_oneMachine;  // by letter, and by label for removable media
    mutable QVector<FixedDrive> m_fixed;
    mutable qint64 m_readAt = 0;
    mutable bool m_read = false;
};

}  // namespace vantor

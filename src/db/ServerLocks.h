#pragma once
// The locks through which the scanners of several machines share one server catalogue.
//
//   - A folder's new rows: the transaction that adds them first holds the folder's lock
//     (PostgreSQL: a transaction-level advisory lock keyed by the folder tag; SQL Server: an
//     application lock owned by the transaction), waiting while another scanner holds it. The
//     lock ends with the transaction, after its rows are committed, so the next holder sees them
//     and adds none of them twice.
//   - A row of the null-data pass: claimed before it is measured, without waiting. Inside a
//     transaction the claim ends with it (the update is then visible to whoever claims next);
//     outside one it lasts until released, or until the connection ends. A row claimed by
//     another scanner is left to it. Verification claims its row the same way, apart from
//     completion: a row one scanner verifies may be completed by another.
//
// A file catalogue belongs to one machine: it needs no locks, and every lock is granted at once.
// A server that refuses the locks (its administrator withheld the functions) makes the scanner
// work as the only scanner of its catalogue: one log line says so, and the locks are not asked
// for again while the program runs.
#include <QSet>
#include <QString>
#include <QVariantList>

#include <atomic>

namespace vantor {

class CatalogueConnection;

class ServerLocks {
public:
    // The message logged once when the server refuses its locks, followed by the reason.
    static inline const QString kRefused =
        QStringLiteral("Catalogue locks refused by the server; scanning as the only scanner of this catalogue - ");

    explicit ServerLocks(CatalogueConnection &connection);

    // Whether locks are asked of the server at all: a server catalogue that has not refused them.
    bool inUse() const;

    // Holds the lock of the folder with `folderTag` until the open transaction ends, waiting for
    // another scanner to end its own. True when held or when no lock is needed (no transaction,
    // a file catalogue, locks refused); false when the statement failed otherwise (a connection
    // lost): the transaction should not go on.
    bool lockFolder(const QString &folderTag);

    enum class Claim { Taken, HeldElsewhere };
    // What a row is claimed for: a row verified by one scanner may be completed by another.
    enum class RowWork { Completion, Verification };
    // Claims the row with `id` for this scanner without waiting. Taken also when no lock is
    // needed or the statement failed (the pass then meets the failure at its next statement).
    Claim claimRow(qint32 id, RowWork work = RowWork::Completion);
    // Ends a claim that outlives transactions; nothing for one that ends with its transaction.
    void releaseRow(qint32 id, RowWork work = RowWork::Completion);

    // Logs the refusal of the server once no transaction is open any more: a log line lets
    // pending events run, which must never happen inside a transaction. Every method above calls
    // it on entry; the writers call it when their transaction has ended.
    void reportRefusal();

private:
    // Runs `sql` with `values`; the first column of its row in `answer`. A failure inside a
    // transaction is undone to a savepoint so the transaction goes on. False on failure; a
    // refusal of the server turns the locks off.
    bool run(const QString &sql, const QVariantList &values, bool *answer);
    // The claims held across transactions, valid for the connection they were taken on.
    QSet<qint64> &sessionClaims();

    CatalogueConnection &m_connection;
    std::atomic<bool> m_refused{false};   // read on the window's thread by inUse()
    QString m_unreported;   // the refusal's log line, until it can be written
    std::atomic<bool> m_hasUnreported{false};   // m_unreported holds a line; read on either thread
    QSet<qint64> m_sessionClaims;   // lock class and row ID
    quint64 m_claimsGeneration = 0;
};

}  // namespace vantor

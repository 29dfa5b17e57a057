// The checks every scenario makes on the catalogue after the program has ended: the engine's
// integrity check, one row per FolderAndFileTag and per file, a row for every file, no row
// without its file,
// and every stored fingerprint and picture size equal to what the file itself gives.
#include "fault/FaultRig.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSet>

#include <gtest/gtest.h>

namespace vantor::test {

namespace {

// A row is incomplete when either fingerprint is missing, when a Photos row lacks height,
// average_r or pattern, or when a Music row lacks seconds.
const QString kIncomplete = QStringLiteral(
    "(crc32 is null or md5 is null) or (filetype like 'Photos' and (height is null or average_r is null "
    "or pattern is null)) or (filetype like 'Music' and (seconds is null))");

// A failure naming the scenario's moment; always false, so that checks can `return fail(...)`.
bool fail(const QString &context, const QString &what)
{
    // ADD_FAILURE records the failure and lets the caller go on, so one call can report several
    // problems.
    ADD_FAILURE() << qPrintable(context) << ": " << qPrintable(what);
    return false;
}

bool checkValues(const FaultRig &rig, const QString &context, const CatalogueRow &row, const QString &path)
{
    bool ok = true;
    const QString name = QStringLiteral("row %1 (%2)").arg(row.id).arg(path);
    if (row.crc32.has_value() != row.md5.has_value())
        ok = fail(context, name + QStringLiteral(": half-written fingerprint (one of crc32 and md5 is null)"));
    // Fingerprints are checked only when at least one is stored; rows without any are left to the
    // incomplete count.
    if (row.crc32 || row.md5) {
        const auto digests = rig.digestsOf(path);
        if (!digests)
            return fail(context, name + QStringLiteral(": the file cannot be read to check its fingerprints"));
        bool crcOk = false;
        // Both sides are read as hex numbers, so "0a1b" and "A1B" agree (both are 2587); md5 is
        // compared ignoring case.
        if (row.crc32 && row.crc32->toUInt(&crcOk, 16) != digests->crc32.toUInt(nullptr, 16))
            ok = fail(context, name + QStringLiteral(": crc32 %1, the file gives %2").arg(*row.crc32, digests->crc32));
        if (row.md5 && row.md5->compare(digests->md5, Qt::CaseInsensitive) != 0)
            ok = fail(context, name + QStringLiteral(": md5 %1, the file gives %2").arg(*row.md5, digests->md5));
    }
    if (row.height || row.width) {
        const QSize size = QImageReader(path).size();
        // A missing dimension counts as -1, so a row holding only one of width and height does not
        // match a picture whose size can be read.
        if (row.height.value_or(-1) != size.height() || row.width.value_or(-1) != size.width())
            ok = fail(context, name + QStringLiteral(": size %1x%2 stored, the picture is %3x%4")
                                          .arg(row.width.value_or(-1)).arg(row.height.value_or(-1))
                                          .arg(size.width()).arg(size.height()));
    }
    return ok;
}

}  // namespace

int FaultRig::incomplete() const
{
    // count takes an SQL condition; here the incomplete test is wrapped in parentheses as one
    // condition.
    return count(QStringLiteral("(%1)").arg(kIncomplete));
}

bool FaultRig::checkCatalogue(const QString &context, const Expect &expect) const
{
    bool ok = true;
    const QString integrity = m_access->integrityProblem();
    // An integrity failure ends the check at once, without looking at any row.
    if (!integrity.isEmpty())
        return fail(context, QStringLiteral("the catalogue fails its integrity check: ") + integrity);

    const QList<CatalogueRow> all = rows();
    QHash<QString, int> byTag;
    QHash<QString, const CatalogueRow *> byPath;
    for (const CatalogueRow &row : all) {
        // "<null>" is treated the same as an empty tag.
        if (row.folderAndFileTag.isEmpty() || row.folderAndFileTag == u"<null>")
            ok = fail(context, QStringLiteral("row %1 has no FolderAndFileTag").arg(row.id));
        else if (++byTag[row.folderAndFileTag] == 2)
            ok = fail(context, QStringLiteral("FolderAndFileTag %1 has more than one row").arg(row.folderAndFileTag));
        const QString path = hostPathOf(row);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            ok = fail(context, QStringLiteral("row %1 names %2:%3%4, which is no file")
                                   .arg(row.id).arg(row.drive, row.folder, row.name));
            // A row whose file is missing skips the duplicate and value checks, which need the
            // file.
            continue;
        }
        const QString file = QFileInfo(path).absoluteFilePath();
        if (byPath.contains(file))
            ok = fail(context, QStringLiteral("rows %1 and %2 both name %3").arg(byPath.value(file)->id).arg(row.id).arg(path));
        // The pointer points into `all`, which outlives the map; a third row for the same file
        // overwrites the entry, so later messages name the latest row.
        byPath.insert(file, &row);
        // checkValues comes first so it runs even after an earlier failure, which `ok && ...`
        // would skip.
        ok = checkValues(*this, context, row, path) && ok;
    }

    if (expect.everyFileHasARow) {
        int lost = 0;
        // The first five missing files are named one by one; with eight missing, five lines are
        // followed by "8 files in all have no row".
        for (const QString &file : expectedFiles())
            if (!byPath.contains(QFileInfo(file).absoluteFilePath()) && ++lost <= 5)
                ok = fail(context, QStringLiteral("no row for %1").arg(file));
        if (lost > 5)
            ok = fail(context, QStringLiteral("%1 files in all have no row").arg(lost));
    }
    if (expect.complete) {
        const int left = incomplete();
        if (left != 0)
            ok = fail(context, QStringLiteral("%1 rows still lack fingerprints or measures").arg(left));
    }
    // The note is written whether or not the checks passed, and names the optional checks that
    // were made.
    Note(QStringLiteral("%1: catalogue %2 (%3 rows; integrity, unique tags, stored values%4%5)")
             .arg(context, ok ? QStringLiteral("sound") : QStringLiteral("NOT sound")).arg(all.size())
             .arg(expect.everyFileHasARow ? QStringLiteral(", a row per file") : QString(),
                  expect.complete ? QStringLiteral(", every row complete") : QString()));
    return ok;
}

}  // namespace vantor::test

#pragma once
// The row of a file that changed since it was catalogued. A file's FolderAndFileTag is made from
// its path, size and modification time, so a file that was edited, re-tagged or merely touched
// has another tag than its row: the row is no longer the file's, and measured it would give the
// old row the new file's values while the new file is found again as a second row. Instead, a
// new row of the file as it is now (its identity columns, as the folder scan builds them) takes
// the old row's place, in one transaction, and the measurements are left to completion, which
// reaches the new row's higher ID later the same day.
#include "platform/Result.h"

#include <QString>

namespace vantor {

class Catalogue;
class CatalogRecord;
class IClock;
class ImageProbe;
class ListBox;

class ChangedFileRow {
public:
    enum class Outcome {
        Replaced,   // the new row is in, the old row gone
        NotNow,     // the file cannot be looked up now (changing still, or gone): nothing changed
    };

    // `fileTypes` is the host's file-type list (lstFILETYPESLIST). Every reference must outlive
    // this object.
    ChangedFileRow(Catalogue &catalogue, const ImageProbe &probe, const IClock &clock, const ListBox &fileTypes);

    // Whether the file at `fullPath` has another tag now than `storedTag`. A row without a tag
    // (made by another program) cannot be told from a changed one: false.
    bool changed(const QString &storedTag, const QString &fullPath) const;

    // Replaces `row`, whose file at `fullPath` changed, by a new row of the file as it is now.
    // Inside an open transaction the work joins it; otherwise it takes one of its own. A failure
    // when the catalogue refused the add or the delete: nothing changed.
    Result<Outcome> replace(const CatalogRecord &row, const QString &fullPath);

private:
    Catalogue &m_catalogue;
    const ImageProbe &m_probe;
    const IClock &m_clock;
    const ListBox &m_fileTypes;
};

}  // namespace vantor

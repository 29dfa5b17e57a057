/*
 * Finds and replaces the catalogue row of a file whose FolderAndFileTag no longer matches the file
 * on disk. changed compares the stored tag with the probe's current one, and replace builds a
 * fresh row from the file's facts. It then hands that row to the catalogue in place of the old
 * one, which is identified by its stored tag.
 */
#include "catalogue/ChangedFileRow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogRecord.h"
#include "catalogue/Columns.h"
#include "catalogue/NewRow.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/probe/ImageProbe.h"

namespace vantor {

ChangedFileRow::ChangedFileRow(Catalogue &catalogue, const ImageProbe &probe, const IClock &clock,
                               const ListBox &fileTypes)
    : m_catalogue(catalogue), m_probe(probe), m_clock(clock), m_fileTypes(fileTypes)
{
}

bool ChangedFileRow::changed(const QString &storedTag, const QString &fullPath) const
{
    return !storedTag.isEmpty() && m_probe.TagOfFolderAndFile(fullPath) != storedTag;
}

Result<ChangedFileRow::Outcome> ChangedFileRow::replace(const CatalogRecord &row, const QString &fullPath)
{
    // The folder keeps its trailing backslash: "C:\a\b.jpg" gives "C:\a\" and the name "b.jpg".
    // With no backslash, lastIndexOf is -1, so the folder is empty and the whole path is the name.
    const QString folder = fullPath.left(fullPath.lastIndexOf(u'\\') + 1);
    const std::optional<FileFacts> facts = m_probe.FactsOf(fullPath);
    const QString tag = facts ? m_probe.TagOfFolderAndFile(fullPath, *facts) : QString();
    // With no facts there is no tag either, so a file that cannot be read now leaves the catalogue
    // untouched.
    if (tag.isEmpty())
        return Outcome::NotNow;
    NewRowBuilder builder(m_probe, folder, NewRowBuilder::Locality::Local, m_fileTypes.items());
    std::optional<CatalogRecord> fresh = builder.build(fullPath.mid(folder.size()), tag, m_clock.todayText(), facts,
                                                       NewRowBuilder::MissingFacts::NoRow);
    if (!fresh)
        return Outcome::NotNow;
    // The new row is added and the old one deleted together: the host never sees the file twice
    // or not at all.
    bool alreadyThere = false;
    // The old row is named by the tag it was stored under, not by its ID.
    const Status replaced = m_catalogue.addInPlaceOf(*fresh, {row.text(col::FolderAndFileTag)}, &alreadyThere);
    if (!replaced)
        return replaced.failure();
    return Outcome::Replaced;
}

}  // namespace vantor

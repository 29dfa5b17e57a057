/*
 * Builds the identity columns of each new filedata row. The constructor works out, once per
 * folder, the values every row of that folder shares. Each build() call then adds the file's own
 * name, type and facts in insert order. File types are cached by name ending, so each ending is
 * looked up only once per builder.
 */
#include "catalogue/NewRow.h"

#include "catalogue/Columns.h"
#include "config/FileTypeLists.h"
#include "platform/probe/ImageProbe.h"

#include <algorithm>
#include <limits>

namespace vantor {

qint32 SizeColumnValue(qint64 bytes)
{
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    return qint32(std::clamp<qint64>(bytes, 0, kMax));
}

NewRowBuilder::NewRowBuilder(const ImageProbe &probe, const QString &folder, Locality locality,
                             const QStringList &fileTypesList)
    : m_probe(probe), m_folder(folder), m_fileTypesList(fileTypesList),
      m_isLocal(locality == Locality::Local ? QStringLiteral("Y") : QStringLiteral("N"))
{
    m_folderTag = m_probe.TagOfFolder(folder);
    m_drive = folder.left(1).toUpper();
    m_media = m_probe.DriveTypeOf(folder).left(10).toUpper();
    m_volume = m_probe.VolumeLabelOf(folder);
    const QString folderPath = m_probe.FolderPathOf(folder);
    // The filefolder column is the path after its first colon, so "D:\Photos\" gives "\Photos\". A
    // path without a colon gives indexOf -1, then mid(0), which keeps the whole path.
    m_fileFolder = folderPath.mid(folderPath.indexOf(u':') + 1);
}

const QString &NewRowBuilder::fileTypeOf(const QString &name)
{
    // FileTypeOf decides by the name's ending alone, so the ending is the cache key.
    const qsizetype dot = name.lastIndexOf(u'.');
    // The ending keeps its dot and its case, so ".JPG" and ".jpg" are cached apart. All names
    // without a dot share the empty key.
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    auto type = m_typeByExtension.constFind(extension);
    if (type == m_typeByExtension.constEnd())
        type = m_typeByExtension.insert(extension, FileTypeOf(name, m_fileTypesList));
    return *type;
}

std::optional<CatalogRecord> NewRowBuilder::build(const QString &name, const QString &tag, const QString &scanDate,
                                                  MissingFacts missing)
{
    return build(name, tag, scanDate, m_probe.FactsOf(m_folder + name), missing);
}

std::optional<CatalogRecord> NewRowBuilder::build(const QString &name, const QString &tag, const QString &scanDate,
                                                  const std::optional<FileFacts> &facts, MissingFacts missing)
{
    // With StoreNull and no facts, the row still gets built: an empty FileTag, a null FileDate,
    // and 0 for both sizes.
    if (missing == MissingFacts::NoRow && !facts)
        return std::nullopt;
    const QString fullPath = m_folder + name;

    CatalogRecord row;
    row.set(col::Source, QStringLiteral("Scanned"));
    row.set(col::ScanDate, scanDate);
    row.set(col::FileTag, facts ? m_probe.TagOfFile(fullPath, *facts) : QString());
    row.set(col::FolderTag, m_folderTag);
    row.set(col::FolderAndFileTag, tag);
    row.set(col::Drive, m_drive);
    row.set(col::IsLocal, m_isLocal);
    row.set(col::Media, m_media);
    row.set(col::Volume, m_volume);
    row.set(col::FileFolder, m_fileFolder);
    row.set(col::FileName, m_probe.FileNameOf(fullPath));
    row.set(col::FileType, fileTypeOf(name));
    row.set(col::BaseName, m_probe.BaseNameOf(name));
    row.set(col::BaseFilter, m_probe.BaseFilterOf(name));
    row.set(col::FileDate, facts && facts->modified.isValid() ? QVariant(facts->modified) : QVariant());
    // -1 stands for no facts and clamps to 0. A 3 GiB file (3221225472) clamps to 2147483647.
    row.set(col::FileSize, SizeColumnValue(facts ? facts->size : -1));
    row.set(col::DiskSpace, SizeColumnValue(facts ? facts->allocated : -1));
    return row;
}

}  // namespace vantor

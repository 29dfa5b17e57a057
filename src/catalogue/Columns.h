#pragma once
// The filedata column names the scanner reads and writes, each with the one spelling the code
// uses. Row look-ups ignore letter case (CatalogRecord), and the statements name columns without
// quotes, so the spelling here is the text an insert or update writes, nothing more.
#include <QStringView>

namespace vantor::col {

// The key, given by the catalogue.
inline constexpr QStringView ID = u"ID";

// The identity columns of a new row, in the order a scan sets them (NewRowBuilder).
inline constexpr QStringView Source = u"Source";
inline constexpr QStringView ScanDate = u"scandate";
inline constexpr QStringView FileTag = u"filetag";
inline constexpr QStringView FolderTag = u"foldertag";
inline constexpr QStringView FolderAndFileTag = u"FolderAndFileTag";
inline constexpr QStringView Drive = u"Drive";
inline constexpr QStringView IsLocal = u"islocal";
inline constexpr QStringView Media = u"Media";
inline constexpr QStringView Volume = u"Volume";
inline constexpr QStringView FileFolder = u"filefolder";
inline constexpr QStringView FileName = u"FileName";
inline constexpr QStringView FileType = u"FileType";
inline constexpr QStringView BaseName = u"basename";
inline constexpr QStringView BaseFilter = u"basefilter";
inline constexpr QStringView FileDate = u"filedate";
inline constexpr QStringView FileSize = u"FileSize";
inline constexpr QStringView DiskSpace = u"diskspace";

// Fingerprints.
inline constexpr QStringView Crc32 = u"crc32";
inline constexpr QStringView Md5 = u"md5";

// Image measures.
inline constexpr QStringView Height = u"Height";
inline constexpr QStringView Width = u"Width";
inline constexpr QStringView ColorDepth = u"colordepth";
inline constexpr QStringView AverageR = u"average_r";
inline constexpr QStringView AverageG = u"average_g";
inline constexpr QStringView AverageB = u"average_b";
inline constexpr QStringView Pattern = u"Pattern";
inline constexpr QStringView PatternDiff = u"pattern_diff";
inline constexpr QStringView Thumbnail = u"Thumbnail";

// Music data.
inline constexpr QStringView Artist = u"artist";
inline constexpr QStringView Title = u"Title";
inline constexpr QStringView Seconds = u"seconds";
inline constexpr QStringView Bitrate = u"bitrate";
// The width the host's schema gives artist and Title: a tag's text is cut to it.
inline constexpr qsizetype kMusicTextWidth = 255;

}  // namespace vantor::col

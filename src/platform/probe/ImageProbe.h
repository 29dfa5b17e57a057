#pragma once
// The image probe: path, tag, volume, drive-type, hash and image operations that every scanner
// calls by name. Each activity (null-data pass, disc scan, folder scan) has its own instance, so
// the image loaded into one is never disturbed by another.
//
// Paths are Windows-form ("C:\Photos\a.jpg"); the file layer maps them onto this machine.
// Tags are lower-case hexadecimal digests (never an apostrophe): of the folder path; of the name
// with size and modification time; of the full path with size and modification time, so that a
// changed file gets a new tag.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>

namespace vantor {

class FileLayer;

struct FileDigests {
    QString crc32;  // 8 upper-case hexadecimal digits
    QString md5;    // 32 lower-case hexadecimal digits
};

class ImageProbe {
public:
    explicit ImageProbe(const FileLayer &files);
    ~ImageProbe();

    // Path operations (pure text)
    QString FolderPathOf(const QString &folder) const;    // folder with drive's ":" and trailing "\"
    QString FileNameOf(const QString &fullPath) const;    // name with extension
    QString BaseNameOf(const QString &fileName) const;
    QString BaseFilterOf(const QString &fileName) const;

    // File facts; an invalid date / -1 when the file cannot be read.
    QDateTime FileDateOf(const QString &fullPath) const;
    qint64 FileSizeOf(const QString &fullPath) const;
    qint64 DiskSpaceOf(const QString &fullPath) const;

    // Drive facts through the drive table ("D", "D:" or any path on the drive).
    QString VolumeLabelOf(const QString &path) const;
    QString DriveTypeOf(const QString &path) const;

    // Tags; "" when the file cannot be read (TagOfFile, TagOfFolderAndFile).
    QString TagOfFile(const QString &fullPath) const;
    QString TagOfFolder(const QString &folder) const;
    QString TagOfFolderAndFile(const QString &fullPath) const;

    // CRC-32 and MD5 of the file's bytes in one read pass; with `withoutTags` the bytes of an
    // MP3 file's audio data without ID3v2, ID3v1 and APE tags. nullopt (and `error`) when the
    // file cannot be read to its end.
    std::optional<FileDigests> FileHashes(const QString &fullPath, bool withoutTags = false,
                                          QString *error = nullptr) const;
    QString FileCRC32(const QString &fullPath) const;   // "" on failure
    QString FileMD5(const QString &fullPath) const;     // "" on failure

    // Image members, on the image last loaded into this instance.
    // Loads the image at the path (false when it cannot); "" releases it.
    bool setImageFile(const QString &fullPath);
    QString ImageFile() const;    // "" when no image is loaded
    bool IsImageFile(const QString &fileName) const;   // by name: a type this probe can load
    int ImageHeight() const;
    int ImageWidth() const;
    int ImageColorDepth() const;     // bits per pixel of the file (24 RGB JPEG, 8 grey, 32 RGBA PNG, palette depth of a GIF)
    QString ImageAverageRGB() const; // "r,g,b" mean per channel, "." as decimal point
    QString ImagePattern() const;    // 100-character signature, one separator, a number
    QByteArray ImageThumbnail(int edge) const;  // JPEG of the picture fitted into edge x edge

private:
    struct Loaded;
    const FileLayer &m_files;
    std::unique_ptr<Loaded> m_image;
};

}  // namespace vantor

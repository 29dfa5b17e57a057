#pragma once
// The image probe: path, tag, volume, drive-type, hash and image operations that every scanner
// calls by name. Each activity (null-data pass, disc scan, folder scan) has its own instance, so
// the image loaded into one is never disturbed by another. Use an instance on the thread that
// owns the application object (or on one thread only, without one).
//
// Paths are Windows-form ("C:\Photos\a.jpg"); the file layer maps them onto this machine.
//
// Tags are 32 lower-case hexadecimal digits (the first 128 bits of a SHA-256 digest), so they
// never hold an apostrophe:
// - TagOfFolder: of the folder path;
// - TagOfFile: of the file name with the file's size and modification time;
// - TagOfFolderAndFile: of the full path with size and modification time,
// so a changed file gets a new tag. Paths enter the digests exactly as given (file names on
// this machine are case-sensitive), except that the drive letter is taken in upper case and a
// folder always counts with its trailing backslash.
//
// Long work (hashing, decoding a picture) runs on a worker thread while pending events run, at
// least every 20 ms (Responsive.h): events may therefore run inside these calls.
#include "platform/FileLayer.h"
#include "platform/probe/Hashing.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace vantor {

class PageCacheGuard;

class ImageProbe {
public:
    explicit ImageProbe(const FileLayer &files);
    ~ImageProbe();
    ImageProbe(const ImageProbe &) = delete;
    ImageProbe &operator=(const ImageProbe &) = delete;

    // Path operations (pure text). FolderPathOf: the folder with its trailing "\" ("C:\Photos"
    // gives "C:\Photos\"). FileNameOf: the text after the last "\" (or "/"). BaseNameOf: the
    // name without its extension (the text before the last "."; a name without "." or with only
    // a leading "." is its own base name). BaseFilterOf: the letters of the base name, lower-cased
    // ("IMG_0001.JPG" and "img-0002.jpg" both give "img"), so that a series of files shares it.
    QString FolderPathOf(const QString &folder) const;
    QString FileNameOf(const QString &fullPath) const;
    QString BaseNameOf(const QString &fileName) const;
    QString BaseFilterOf(const QString &fileName) const;

    // File facts: modification time (local time), size and bytes allocated on disk; an invalid
    // date / -1 when the file cannot be read.
    QDateTime FileDateOf(const QString &fullPath) const;
    qint64 FileSizeOf(const QString &fullPath) const;
    qint64 DiskSpaceOf(const QString &fullPath) const;
    // All three from one look-up; nullopt when the file cannot be read.
    std::optional<FileFacts> FactsOf(const QString &fullPath) const;

    // Drive facts through the drive table ("D", "D:" or any path on the drive); "" for an
    // unknown drive.
    QString VolumeLabelOf(const QString &path) const;
    QString DriveTypeOf(const QString &path) const;

    // Tags (see above); TagOfFile and TagOfFolderAndFile give "" when the file's facts cannot be
    // read.
    QString TagOfFile(const QString &fullPath) const;
    QString TagOfFolder(const QString &folder) const;
    QString TagOfFolderAndFile(const QString &fullPath) const;
    // The same tags from facts already read (FileLayer::facts), so that a file met once costs
    // one look-up however many of its measures are taken.
    QString TagOfFile(const QString &fullPath, const FileFacts &facts) const;
    QString TagOfFolderAndFile(const QString &fullPath, const FileFacts &facts) const;

    // Asked while a file is hashed, and before a picture is decoded: true when the work is no
    // longer wanted (the instance's scan aborted, the program ending). A stopped hash fails with
    // kHashStopped; a stopped load loads nothing. Empty (the default): never stops.
    void setStopCheck(StopCheck stopRequested) { m_stopRequested = std::move(stopRequested); }
    bool stopRequested() const { return m_stopRequested && m_stopRequested(); }
    // A flag that stops a hash as a stop request does, read on the reading thread itself (for an
    // instance used off the application's thread). Must outlive the instance; null: none.
    void setStopFlag(const std::atomic<bool> *flag) { m_stopFlag = flag; }

    // CRC-32 and MD5 of the file's bytes in one read pass (text forms in Hashing.h); with
    // `withoutTags` the bytes of an MP3 file's audio data without ID3v2, ID3v1 and APE tags
    // (Mp3Range.h). A failure (its reason without the path) when the file cannot be read to its
    // end or changed or vanished meanwhile (HashFile).
    Result<FileDigests> FileHashes(const QString &fullPath, bool withoutTags = false) const;
    // As FileHashes for a whole file, which a picture of at most kMaxHeldBytes is read into memory
    // for: the next setImageFile of the same path decodes those bytes instead of reading the
    // file again. Any other setImageFile (or "") lets them go.
    static constexpr qint64 kMaxHeldBytes = qint64(32) << 20;
    Result<FileDigests> FileHashesHolding(const QString &fullPath);
    QString FileCRC32(const QString &fullPath) const;   // "" on failure
    QString FileMD5(const QString &fullPath) const;     // "" on failure

    // The page cache is left as the reading found it: the pages a file's readings bring in are
    // dropped (PageCacheGuard) when the instance is done with the file, which is when a reading
    // of another file begins, setImageFile("") is called, or the instance ends. Readers outside
    // this class (the music tags) name the file here before they read it.
    void readingFile(const QString &fullPath) const;

    // Image members, on the image last loaded into this instance.
    // Loads the picture at the path; false (and no image loaded) when it cannot be loaded: not
    // a picture, unreadable, damaged beyond decoding, or claiming an absurd size (see
    // ImageDecode.h). "" releases the loaded image and returns true. A call made while this
    // instance is still loading (from an event that ran meanwhile) returns false.
    bool setImageFile(const QString &fullPath);
    // Whether the last setImageFile loaded nothing because a stop was asked for (the stop check
    // or the stop flag): a picture not measured, rather than one that cannot be.
    bool loadStopped() const { return m_loadStopped; }
    QString ImageFile() const;    // "" when no image is loaded
    // By the name's extension, without regard to case: jpg, jpeg, jpe, jfif, png, gif, bmp, and
    // tif, tiff, webp where Qt's image plugins for them are installed.
    bool IsImageFile(const QString &fileName) const;
    int ImageHeight() const;         // 0 without an image
    int ImageWidth() const;
    int ImageColorDepth() const;     // bits per pixel of the file (24 RGB JPEG, 8 grey, 32 RGBA PNG, palette depth of a GIF)
    QString ImageAverageRGB() const; // "r,g,b" mean per channel, two decimals, "." as decimal point; "" without an image
    QString ImagePattern() const;    // signature, "|", contrast (ImagePattern.h); "" without an image
    // A JPEG (quality 80) of the picture fitted into edge x edge, never enlarged, transparent
    // parts on white; empty without an image or for an edge below 1.
    QByteArray ImageThumbnail(int edge) const;

private:
    struct Loaded;
    QString hostOf(const QString &winPath) const;
    Result<FileDigests> hashWith(const QString &fullPath, HashRequest &request) const;
    void readingHostFile(const QString &hostPath) const;

    const FileLayer &m_files;
    std::unique_ptr<Loaded> m_image;
    bool m_loading = false;
    bool m_loadStopped = false;
    StopCheck m_stopRequested;
    const std::atomic<bool> *m_stopFlag = nullptr;
    QString m_heldPath;   // the file whose bytes m_held holds (FileHashesHolding)
    QByteArray m_held;
    mutable std::unique_ptr<PageCacheGuard> m_cache;   // of the file being read
};

}  // namespace vantor

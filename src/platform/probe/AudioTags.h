#pragma once
// Audio tags and media data through TagLib: the frame tag (ID3v2: TPE1, TIT2), the fixed-field
// tag (ID3v1), duration and bit rate of MP3 files; author, title, duration and bit rate of WMA
// (ASF) files. Paths are host paths. Nothing here keeps a file open between calls.
#include "platform/probe/Mp3Range.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace TagLib {
class IOStream;
}

namespace vantor {

// The MP3 reader: ReadAudioFile, then the properties of the file last read. A failed read
// clears every property.
class AudioTagReader {
public:
    // False when the file cannot be opened or holds no MPEG audio stream (no frame found, no
    // duration and no bit rate). Reads on a worker thread while pending events run
    // (Responsive.h).
    bool ReadAudioFile(const QString &hostPath);
    // The same from bytes in memory.
    bool ReadAudioBytes(const QByteArray &bytes);

    // The text of the first ID3v2 frame with that identifier ("TPE1", "TIT2"); "" when absent.
    QString FrameText(const char *frameId) const;
    bool HasFrameTag() const { return m_hasFrameTag; }
    bool HasFieldTag() const { return m_hasFieldTag; }
    QString FieldTagTitle() const { return m_fieldTitle; }
    QString FieldTagArtist() const { return m_fieldArtist; }
    double AudioDuration() const { return m_duration; }       // seconds
    QString AudioBitrateText() const { return m_bitrateText; } // kilobits per second, decimal

    // Tag removal, in place. A: the ID3v2 tag. B: the ID3v1 and APE tags. Together they leave
    // the audio data that Mp3AudioRange() describes. False when the file cannot be written.
    static bool RemoveTagBlockA(const QString &hostPath);
    static bool RemoveTagBlockB(const QString &hostPath);

private:
    bool read(TagLib::IOStream *stream);
    void clear();

    bool m_valid = false;
    bool m_hasFrameTag = false;
    bool m_hasFieldTag = false;
    QHash<QByteArray, QString> m_frames;
    QString m_fieldTitle;
    QString m_fieldArtist;
    double m_duration = 0;
    QString m_bitrateText;
};

// WMA media information, as the media player reported it.
struct WmaInfo {
    QString author;
    QString title;
    double seconds = 0;
    qint64 bitsPerSecond = 0;   // of the audio stream
};
// nullopt when the file cannot be opened as an ASF file with an audio stream, or its header's
// attribute lists claim more entries than they hold (AsfHeader.h). ReadWmaInfo reads on a
// worker thread while pending events run (Responsive.h).
std::optional<WmaInfo> ReadWmaInfo(const QString &hostPath);
std::optional<WmaInfo> ReadWmaBytes(const QByteArray &bytes);

// The byte range of an MP3 file's audio data (Mp3Range.h). nullopt when the file cannot be read.
std::optional<ByteRange> Mp3AudioRange(const QString &hostPath);

}  // namespace vantor

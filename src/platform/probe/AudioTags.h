#pragma once
// Audio tags and media data through TagLib: the frame tag (ID3v2: TPE1, TIT2), the fixed-field
// tag (ID3v1), duration and bit rate of MP3 files; author, title, duration and bit rate of WMA
// (ASF) files.
#include <QString>
#include <optional>

namespace vantor {

// The MP3 reader: ReadAudioFile, then the properties of the file last read.
class AudioTagReader {
public:
    // False when the file is not a readable MP3 stream.
    bool ReadAudioFile(const QString &hostPath);
    QString FrameText(const char *frameId) const;   // "TPE1", "TIT2"; "" when absent
    bool HasFrameTag() const { return m_hasFrameTag; }
    bool HasFieldTag() const { return m_hasFieldTag; }
    QString FieldTagTitle() const { return m_fieldTitle; }
    QString FieldTagArtist() const { return m_fieldArtist; }
    double AudioDuration() const { return m_duration; }       // seconds
    QString AudioBitrateText() const { return m_bitrateText; } // kilobits per second, decimal

private:
    bool m_hasFrameTag = false;
    bool m_hasFieldTag = false;
    QString m_frameArtist;
    QString m_frameTitle;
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
    qint64 bitsPerSecond = 0;
};
// nullopt when the file cannot be opened as WMA/ASF.
std::optional<WmaInfo> ReadWmaInfo(const QString &hostPath);

// The byte range of an MP3 file's audio data: without a leading ID3v2 tag and without trailing
// ID3v1 / APE tags. nullopt when the file cannot be read.
struct ByteRange { qint64 offset = 0; qint64 length = 0; };
std::optional<ByteRange> Mp3AudioRange(const QString &hostPath);

}  // namespace vantor

/*
 * Reads MP3 and WMA facts through TagLib, from a host file or from bytes already in memory. The
 * file readers run their work inside RunWhileEventsRun, so TagLib parses on another thread while
 * the caller's events run. The MP3 reader builds a fresh AudioTagReader there and assigns it back
 * whole. Before TagLib sees a WMA file, its header's attribute counts are checked against the file
 * size, and the header's exact bit rate is preferred to TagLib's. Mp3AudioRange reads only the
 * file's head and tail and leaves the range itself to Mp3AudioRangeFrom.
 */
#include "platform/probe/AudioTags.h"

#include "platform/probe/AsfHeader.h"
#include "platform/probe/Id3Guard.h"
#include "platform/probe/Responsive.h"

#include <QFile>

#include <algorithm>

#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>

namespace vantor {

namespace {

QString toQString(const TagLib::String &s)
{
    // to8Bit(true) yields UTF-8, which fromStdString decodes as UTF-8.
    return QString::fromStdString(s.to8Bit(true));
}

TagLib::ByteVector toByteVector(const QByteArray &bytes)
{
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

// A read-only stream over a host file; isOpen() tells whether it could be opened.
std::unique_ptr<TagLib::FileStream> openReadOnly(const QString &hostPath)
{
    // The second argument opens the stream read-only; encodeName gives the path in the local
    // file-name encoding.
    return std::make_unique<TagLib::FileStream>(QFile::encodeName(hostPath).constData(), true);
}

}  // namespace

void AudioTagReader::clear()
{
    *this = AudioTagReader();
}

// hostPath is captured by value because the lambda runs on another thread; the result is the
// m_valid of the reader copied back.
bool AudioTagReader::ReadAudioFile(const QString &hostPath)
{
    // A file with a huge or damaged tag can keep TagLib busy; the window stays responsive.
    *this = RunWhileEventsRun([hostPath] {
        AudioTagReader reader;
        // A tag with compressed frames is read from a copy in which they are defused.
        if (const std::optional<QByteArray> defused = DefusedId3File(hostPath)) {
            TagLib::ByteVectorStream stream(toByteVector(*defused));
            reader.read(&stream);
            return reader;
        }
        // Reached when no defused copy is needed. If the open fails, the reader stays default and
        // m_valid stays false.
        const auto stream = openReadOnly(hostPath);
        if (stream->isOpen())
            reader.read(stream.get());
        return reader;
    });
    return m_valid;
}

bool AudioTagReader::ReadAudioBytes(const QByteArray &bytes)
{
    const std::optional<QByteArray> defused = DefusedId3Bytes(bytes);
    // Without a defused copy, the original bytes are streamed as they are.
    TagLib::ByteVectorStream stream(toByteVector(defused.value_or(bytes)));
    return read(&stream);
}

bool AudioTagReader::read(TagLib::IOStream *stream)
{
    // Clearing first makes each early return below leave nothing from an earlier read.
    clear();
    // true reads the tags; Accurate lets TagLib read more of the stream for its duration and bit
    // rate.
    TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), true,
                            TagLib::AudioProperties::Accurate);
    const TagLib::MPEG::Properties *properties = file.isValid() ? file.audioProperties() : nullptr;
    // TagLib leaves duration and bit rate at zero when it finds no MPEG frame.
    if (!properties || (properties->lengthInMilliseconds() <= 0 && properties->bitrate() <= 0))
        return false;

    m_hasFrameTag = file.hasID3v2Tag();
    if (m_hasFrameTag) {
        for (const TagLib::ID3v2::Frame *frame : file.ID3v2Tag()->frameList()) {
            const TagLib::ByteVector id = frame->frameID();
            const QByteArray key(id.data(), int(id.size()));
            // Only the first frame of each identifier is kept: with two TIT2 frames,
            // FrameText("TIT2") gives the first one's text.
            if (!m_frames.contains(key))
                m_frames.insert(key, toQString(frame->toString()));
        }
    }
    m_hasFieldTag = file.hasID3v1Tag();
    if (m_hasFieldTag) {
        m_fieldTitle = toQString(file.ID3v1Tag()->title());
        m_fieldArtist = toQString(file.ID3v1Tag()->artist());
    }
    // A damaged frame count overflows TagLib's arithmetic into a negative length or rate: no
    // duration or rate rather than a negative one.
    m_duration = std::max(0, properties->lengthInMilliseconds()) / 1000.0;
    m_bitrateText = QString::number(std::max(0, properties->bitrate()));
    m_valid = true;
    return true;
}

QString AudioTagReader::FrameText(const char *frameId) const
{
    return m_frames.value(QByteArray(frameId));
}

bool AudioTagReader::RemoveTagBlockA(const QString &hostPath)
{
    // Opened read-write without reading audio properties; readOnly() is true when write access was
    // refused.
    TagLib::MPEG::File file(QFile::encodeName(hostPath).constData(), false);
    return file.isOpen() && !file.readOnly() && file.strip(TagLib::MPEG::File::ID3v2);
}

bool AudioTagReader::RemoveTagBlockB(const QString &hostPath)
{
    TagLib::MPEG::File file(QFile::encodeName(hostPath).constData(), false);
    return file.isOpen() && !file.readOnly()
        && file.strip(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::APE);
}

namespace {

std::optional<WmaInfo> readWma(TagLib::IOStream *stream, QByteArrayView head, qint64 fileSize)
{
    // Runs before TagLib touches the stream, so a header with impossible counts is never parsed.
    if (!AsfAttributeCountsPlausible(head, fileSize))
        return std::nullopt;
    TagLib::ASF::File file(stream, true, TagLib::AudioProperties::Accurate);
    const TagLib::ASF::Properties *properties = file.isValid() ? file.audioProperties() : nullptr;
    if (!properties)
        return std::nullopt;
    WmaInfo info;
    if (const TagLib::ASF::Tag *tag = file.tag()) {
        info.author = toQString(tag->artist());
        info.title = toQString(tag->title());
    }
    info.seconds = properties->lengthInMilliseconds() / 1000.0;
    // TagLib reports whole kilobits (bits / 1000, rounded); the header has the exact figure.
    info.bitsPerSecond = AsfAudioBitsPerSecond(head).value_or(qint64(properties->bitrate()) * 1000);
    return info;
}

}  // namespace

std::optional<WmaInfo> ReadWmaInfo(const QString &hostPath)
{
    return RunWhileEventsRun([hostPath]() -> std::optional<WmaInfo> {
        QFile f(hostPath);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The head and size come from one open; TagLib reads through a second stream opened after
        // this one closes.
        const QByteArray head = f.read(kAsfHeaderReadLimit);
        const qint64 size = f.size();
        f.close();
        const auto stream = openReadOnly(hostPath);
        if (!stream->isOpen())
            return std::nullopt;
        return readWma(stream.get(), head, size);
    });
}

std::optional<WmaInfo> ReadWmaBytes(const QByteArray &bytes)
{
    TagLib::ByteVectorStream stream(toByteVector(bytes));
    // The head is capped at kAsfHeaderReadLimit, as in ReadWmaInfo, while fileSize is the full
    // byte count.
    return readWma(&stream, QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), kAsfHeaderReadLimit)), bytes.size());
}

std::optional<ByteRange> Mp3AudioRange(const QString &hostPath)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = f.size();
    const QByteArray head = f.read(kMp3HeadBytes);
    // For a file shorter than kMp3TailBytes, the tail is the whole file and overlaps the head.
    const qint64 tailSize = std::min(size, kMp3TailBytes);
    if (!f.seek(size - tailSize))
        return std::nullopt;
    const QByteArray tail = f.read(tailSize);
    // A short read, for example when the file shrank after size() was taken, gives nullopt rather
    // than a range from partial bytes.
    if (head.size() != std::min(size, kMp3HeadBytes) || tail.size() != tailSize)
        return std::nullopt;
    return Mp3AudioRangeFrom(head, tail, size);
}

}  // namespace vantor

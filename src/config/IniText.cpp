/*
 * Implements the per-line choice between Latin-1 and UTF-8, and a reader that splits a file at CR,
 * LF or CR LF. The reader holds one 64 KiB block and a position in it. A CR at a block's end
 * leaves m_skipLf set, so an LF that starts the next block is swallowed.
 */
#include "config/IniText.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace vantor {

namespace {

constexpr qint64 kBlockBytes = 64 * 1024;

bool hasHighBytes(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// Valid UTF-8 with at least one multi-byte sequence: the only lines read as UTF-8.
bool isUtf8WithHighBytes(const QByteArray &bytes, QString *decoded = nullptr)
{
    if (!hasHighBytes(bytes))
        return false;
    // Stateless, so each line is judged alone; hasError reports any invalid or cut-off sequence.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return false;
    if (decoded)
        *decoded = std::move(text);
    return true;
}

bool fitsLatin1(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

}  // namespace

bool IniFileExists(const QString &path)
{
    const QFileInfo info(path);
    // exists() is false for a dangling link, while isSymLink() is true for it.
    return (info.exists() || info.isSymLink()) && !info.isDir();
}

QString DecodeIniLine(const QByteArray &bytes)
{
    QString utf8;
    if (isUtf8WithHighBytes(bytes, &utf8))
        return utf8;
    return QString::fromLatin1(bytes);
}

QByteArray EncodeIniLine(const QString &text)
{
    if (fitsLatin1(text)) {
        QByteArray latin1 = text.toLatin1();
        // Example: "Ã©" fits Latin-1 as bytes C3 A9, which would read back as UTF-8 "é". It is
        // therefore written as UTF-8, C3 83 C2 A9, which decodes to "Ã©" again.
        if (!isUtf8WithHighBytes(latin1))
            return latin1;
    }
    return text.toUtf8();
}

IniLineReader::IniLineReader(const QString &path) : m_file(path) {}

bool IniLineReader::open()
{
    return m_file.open(QIODevice::ReadOnly);
}

bool IniLineReader::refill()
{
    m_block = m_file.read(kBlockBytes);
    m_pos = 0;
    return !m_block.isEmpty();
}

bool IniLineReader::next(QString &line)
{
    for (;;) {
        QByteArray bytes;
        bool started = false;
        bool tooLong = false;
        for (;;) {
            if (m_pos == m_block.size() && !refill()) {
                if (!started)
                    return false;
                // A last line without a line end is still returned.
                break;
            }
            if (m_skipLf) {
                m_skipLf = false;
                // Continuing before `started` is set means a file ending in CR LF yields no extra
                // empty line.
                if (m_block[m_pos] == '\n') {
                    ++m_pos;
                    continue;
                }
            }
            started = true;
            const char *from = m_block.constData() + m_pos;
            const qsizetype left = m_block.size() - m_pos;
            qsizetype end = 0;
            while (end < left && from[end] != '\n' && from[end] != '\r')
                ++end;
            if (!tooLong) {
                // Once the line is over the limit, its bytes are dropped and the rest of it is
                // only stepped over. The outer loop then counts it and reads on.
                if (bytes.size() + end > kMaxLineBytes) {
                    tooLong = true;
                    bytes = QByteArray();
                } else {
                    bytes.append(from, end);
                }
            }
            m_pos += end;
            if (end < left) {
                m_skipLf = m_block[m_pos] == '\r';
                ++m_pos;
                break;
            }
        }
        if (tooLong) {
            ++m_skipped;
            continue;
        }
        line = DecodeIniLine(bytes);
        return true;
    }
}

}  // namespace vantor

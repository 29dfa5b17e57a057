#pragma once
// Reading and writing the "key - value" line files (vantor.ini, pellix.ini) as 8-bit text.
//
// Lines end in CR LF as written; a lone LF or a lone CR also ends a line, so files edited on
// any system read the same. Each line is Latin-1, except that a line whose text Latin-1 cannot
// hold (a folder name from this machine's file system, say) is written as UTF-8; on reading, a
// line that is valid UTF-8 with bytes above 127 is taken as UTF-8, any other line as Latin-1.
// Writing picks UTF-8 also for a Latin-1 text whose bytes would read back as UTF-8, so every
// text survives a write and a read unchanged.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace vantor {

// Reads a file line by line without holding more than one line and one block. A line longer
// than kMaxLineBytes (no setting is anywhere near that long) is skipped whole, so a damaged or
// hostile file cannot make the reader hold it.
class IniLineReader {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    explicit IniLineReader(const QString &path);

    // False when the file cannot be opened for reading.
    bool open();
    // The next line without its line end; false at the end of the file (or on a read error,
    // which ends the file there).
    bool next(QString &line);
    // Lines skipped for their length so far.
    int skippedLines() const { return m_skipped; }

private:
    bool refill();

    QFile m_file;
    QByteArray m_block;
    qsizetype m_pos = 0;
    bool m_skipLf = false;   // the last line ended with CR: a LF right after it belongs to it
    int m_skipped = 0;
};

// True when something of that name is there and is not a folder (a dangling link counts: it is
// there, but reading it fails).
bool IniFileExists(const QString &path);

QString DecodeIniLine(const QByteArray &bytes);
QByteArray EncodeIniLine(const QString &text);

}  // namespace vantor

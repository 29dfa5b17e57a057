#pragma once
// What a headless run tells the journal beside the log's own lines: one line per folder visit
// that added, replaced or removed rows, and, at most every few minutes, the rows completed since
// the last such line. Nothing when nothing happens; the window's log keeps only its own lines.
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>

namespace vantor {

class frmMAIN;

class Journal : public QObject {
public:
    static constexpr int kCompletedEveryMs = 5 * 60 * 1000;

    // Writes to `out` (standard output in a headless run).
    explicit Journal(frmMAIN &main, std::FILE *out = stdout);

    static QString visitLine(const QString &folder, int added, int replaced, int removed);
    static QString completedLine(int completed, const QString &sinceTime);

    // The completed rows since the last line, written now when there are any.
    void reportCompleted();

private:
    void write(const QString &line);

    frmMAIN &m_main;
    std::FILE *m_out;
    QTimer m_timer;
    int m_completedReported = 0;
    QString m_since;
};

}  // namespace vantor

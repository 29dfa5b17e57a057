#include "scan/ScanTasks.h"

#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "platform/Env.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/FolderWalk.h"
#include "platform/VbText.h"

#include <QFile>
#include <QStringDecoder>

namespace vantor {

namespace {

const QString kLocalMarker = QStringLiteral("] Local ");

// A task-file line that long cannot name a folder; it is read past without being kept, so a
// file of garbage without line breaks never costs more memory than this.
constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;
constexpr qint64 kReadChunk = 64 * 1024;

// Task files are 8-bit text. Lines that are valid UTF-8 (what this platform's tools write) are
// read as such; anything else is taken byte for byte as Latin-1 so no line is dropped.
QString decodeLine(QByteArray bytes)
{
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

QString quoted(const QString &key) { return u'"' + key + u'"'; }

}  // namespace

QString TaskLineFolder(const QString &line)
{
    if (!LikeMatch(line, u"Folder -*] Local *"))
        return QString();
    const qsizetype start = line.indexOf(kLocalMarker) + kLocalMarker.size();
    const qsizetype quote = line.indexOf(u'"', start);
    return WithBackslash(quote < 0 ? line.mid(start) : line.mid(start, quote - start));
}

ScanTasks::ScanTasks(const Env &env, RunState &state, const ScannerControls &controls, const HostSettings &host,
                     LogBox *log)
    : m_env(env), m_state(state), m_controls(controls), m_host(host), m_skippedNames(log)
{
}

bool ScanTasks::isListed(const QString &key) const
{
    if (m_knownKeysSize != m_state.ScanFolderKeys.size() || m_quoteInKeys || key.contains(u'"'))
        return m_state.ScanFolderKeys.contains(quoted(key));
    return m_known.contains(key);
}

void ScanTasks::addFolder(const QString &key)
{
    const bool inSync = m_knownKeysSize == m_state.ScanFolderKeys.size();
    m_state.ScanFolders.append(key);
    m_state.ScanFolderKeys += quoted(key);
    if (inSync) {
        m_known.insert(key);
        m_quoteInKeys = m_quoteInKeys || key.contains(u'"');
        m_knownKeysSize = m_state.ScanFolderKeys.size();
    }
}

void ScanTasks::LoadTaskFolders()
{
    m_state.ScanFolders.clear();
    m_state.ScanFolderKeys.clear();
    m_known.clear();
    m_knownKeysSize = 0;
    m_quoteInKeys = false;

    const QString taskFolder = WithBackslash(m_host.DatabasePath);
    const auto taskFiles = m_env.files.listFiles(taskFolder, QStringLiteral("*.tsk"));
    if (taskFiles) {
        for (const QString &name : *taskFiles) {
            readTaskFile(taskFolder + name);
            if (m_state.AbortFolderScan)
                break;
        }
    }

    if (m_controls.chkDISCOVERFOLDERS.value() == 1) {
        // Only the folders listed before discovery are roots; what discovery appends is not.
        const QStringList roots = m_state.ScanFolders;
        for (const QString &root : roots) {
            if (m_state.AbortFolderScan)
                break;
            DiscoverSubFolders(root);
        }
    }

    applyResume();
}

void ScanTasks::readTaskFile(const QString &winPath)
{
    QFile file(m_env.files.toHost(winPath));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray line;
    bool overlong = false;
    while (!file.atEnd()) {
        const QByteArray chunk = file.readLine(kReadChunk);
        if (chunk.isEmpty())
            break;   // read error: what was read so far counts
        if (!overlong) {
            line += chunk;
            if (line.size() > kMaxLineBytes) {
                overlong = true;
                line.clear();
            }
        }
        if (!chunk.endsWith('\n') && !file.atEnd())
            continue;
        if (!overlong) {
            const QString folder = TaskLineFolder(decodeLine(line));
            if (!folder.isEmpty() && !isListed(folder))
                addFolder(folder);
        }
        line.clear();
        overlong = false;
    }
}

void ScanTasks::DiscoverSubFolders(const QString &folder)
{
    // A folder that cannot be listed is left out with its tree: the task list names what can be
    // scanned, and the next load tries it again.
    FolderWalkSteps steps;
    steps.stop = [this] { return m_state.AbortFolderScan; };
    steps.skipped = [this](const QString &current, const SkippedNames &skipped) {
        m_skippedNames.report(current, skipped);
    };
    steps.visit = [this](const QString &current) {
        const QString key = WithBackslash(current);
        if (!isListed(key))
            addFolder(key);
        DoEvents();
    };
    WalkFolders(m_env.files, folder, steps);
}

void ScanTasks::applyResume()
{
    QString &resume = m_state.ResumeScanFolder;
    if (resume.trimmed().isEmpty()) {
        resume.clear();
        return;
    }
    QStringList &folders = m_state.ScanFolders;
    while (!folders.isEmpty() && folders.last().compare(resume, Qt::CaseInsensitive) != 0)
        folders.removeLast();
    resume.clear();
}

}  // namespace vantor

#include "scan/FolderScan.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Columns.h"
#include "catalogue/NewRow.h"
#include "catalogue/RowWriter.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/ThumbnailPattern.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/FolderWatch.h"
#include "platform/VbText.h"
#include "platform/WindowActions.h"
#include "platform/probe/ImageProbe.h"
#include "scan/EventPacer.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

namespace vantor {

namespace {

// The names among `names` that get rows: the host's thumbnails never do.
qsizetype CataloguedNames(const QStringList &names, const ThumbnailNames &thumbnails)
{
    return std::count_if(names.cbegin(), names.cend(),
                         [&](const QString &name) { return !thumbnails.isThumbnail(name); });
}

}  // namespace

FolderQuery BuildFolderQuery(const QStringList &selectedTypes)
{
    FolderQuery q;
    for (const QString &entry : selectedTypes) {
        q.patternList += u'*' + entry + u';';
        q.extensions.append(entry);
    }
    if (q.patternList.endsWith(u';'))
        q.patternList.chop(1);
    return q;
}

FolderScan::FolderScan(const WorkerContext &context, Catalogue &catalogue, ImageProbe &probe, QTimer &tmrTASKS)
    : m_env(context.env), m_state(context.state), m_controls(context.controls), m_status(context.status),
      m_log(context.log), m_host(context.host), m_catalogue(catalogue), m_probe(probe), m_tmrTASKS(tmrTASKS),
      m_window(context.window), m_tasks(context.env, context.state, context.controls, context.host, &context.log),
      m_weeding(context.env.files, context.env.clock, context.state, context.status, context.log, catalogue, probe),
      m_skippedNames(&context.log),
      m_newRows(std::make_unique<RowWriter>(catalogue, context.log, context.env.clock,
                                            RowWriter::FailureText::AddToCatalogue, kWriteSliceMs)),
      m_heldSince(context.env.clock)
{
}

FolderScan::~FolderScan()
{
    writeNewRows();
}

int FolderScan::writeNewRows()
{
    const int writtenBefore = m_newRows->written();
    const int replacedBefore = m_newRows->replaced();
    const int failedBefore = m_newRows->failed();
    m_newRows->flush();
    m_heldFolders.clear();
    const int written = m_newRows->written() - writtenBefore;
    const int replaced = m_newRows->replaced() - replacedBefore;
    m_totals.added += written - replaced;
    m_totals.replaced += replaced;
    m_totals.failed += m_newRows->failed() - failedBefore;
    return written;
}

bool FolderScan::holdNewRows() const
{
    return m_holding && m_newRows->pending() < kMaxHeldRows && m_heldSince.elapsed() < kHoldMs;
}

bool FolderScan::permitted() const
{
    return !m_busy && !m_state.DiscScanRunning && m_state.OkToScan && m_controls.chkSCANTASKS.value() == 1;
}

void FolderScan::tmrTASKS_Timer()
{
    if (!permitted())
        return;
    // Loading the task list can walk a large tree, so the timer rests from here on, not only
    // while a folder is scanned.
    const bool wasRunning = m_tmrTASKS.isActive();
    m_tmrTASKS.stop();
    scanNextFolder();
    if (wasRunning)
        m_tmrTASKS.start();
}

FolderScan::Step FolderScan::scanNextFolder()
{
    if (!permitted())
        return Step::GateClosed;
    m_busy = true;
    struct BusyGuard {
        bool &busy;
        ~BusyGuard() { busy = false; }
    } guard{m_busy};

    m_state.AbortFolderScan = false;
    if (m_state.ScanFolders.isEmpty()) {
        m_tasks.LoadTaskFolders();
        if (m_state.AbortFolderScan)
            return Step::Aborted;
        if (m_state.ScanFolders.isEmpty())
            return Step::NothingToScan;
        watchRound();
    }
    // A folder whose files changed is walked even when its count still matches (a rename).
    const QString inTurn = m_state.ScanFolders.last();
    const bool changed = takeChangedFolder();

    const QString folder = m_state.ScanFolders.last();
    const FolderQuery query = BuildFolderQuery(m_controls.lstFILETYPES.selectedItems());
    if (query.patternList.isEmpty())
        return Step::NoFileTypes;

    m_status.setText(QStringLiteral("Checking for New Files"));
    DoEvents();
    m_visited = folder;
    // The resume point is where the round stands: a folder visited out of its turn (its files
    // changed) leaves it, so that after a restart the folders before it still get their turn.
    if (folder == inTurn) {
        m_state.CurrentScanFolder = folder;
        WindowActions::call(m_window.saveSettings);
    }

    // Its count must see the rows its last walk added.
    if (m_heldFolders.contains(folder))
        writeNewRows();
    SkippedNames skipped;
    const auto names = m_env.files.listFiles(folder, query.patternList, &skipped);
    m_skippedNames.report(folder, skipped);
    DoEvents();
    if (names && (changed || m_walkEveryFolder)) {
        // A changed or renamed file leaves the counts equal: a walk that must leave the folder
        // exact does not ask them.
        discover(folder, *names);
    } else if (names) {
        const auto catalogued = m_catalogue.countFolderRows(folder.isEmpty() ? QChar() : folder.at(0).toUpper(), folder.mid(2),
                                                            query.extensions);
        DoEvents();
        if (!catalogued) {
            m_log.AppendLog(QStringLiteral("Unable to count the catalogued files of ") + folder + QStringLiteral(": ")
                            + catalogued.error() + QStringLiteral("\r\n"));
            ++m_totals.failed;
        } else if (*catalogued != CataloguedNames(*names, ThumbnailNames(m_host))) {
            discover(folder, *names);
        }
    }

    // A rebuild by the gate may have emptied or reloaded the list while events ran.
    if (!m_state.ScanFolders.isEmpty() && m_state.ScanFolders.last() == folder)
        m_state.ScanFolders.removeLast();
    return m_state.AbortFolderScan ? Step::Aborted : Step::Scanned;
}

void FolderScan::discover(const QString &folder, const QStringList &names)
{
    const DiscoveryResult result = DiscoverNewFiles(folder, names);
    m_totals.removed += result.weeding.removed;
    m_totals.failed += result.failed - result.writeFailed + result.weeding.failed;
    m_totals.unreadable += result.unreadable + result.weeding.unchecked;
}

void FolderScan::logUnreadable(const QString &fullPath, const QString &reason)
{
    const QString today = m_env.clock.todayText();
    if (today != m_unreadableDay) {
        m_unreadableLogged.clear();
        m_unreadableDay = today;
    }
    if (m_unreadableLogged.contains(fullPath))
        return;
    m_unreadableLogged.insert(fullPath);
    m_log.AppendLog(QStringLiteral("Unable to read ") + fullPath + QStringLiteral(" - ") + reason
                    + QStringLiteral("; it is tried again at the next visit\r\n"));
}

void FolderScan::watchRound()
{
    if (!m_watch)
        return;
    QList<std::pair<QString, QString>> folders;
    folders.reserve(m_state.ScanFolders.size());
    // The list is worked from its end: the folders visited first are watched first.
    for (auto it = m_state.ScanFolders.crbegin(); it != m_state.ScanFolders.crend(); ++it)
        folders.append({*it, m_env.files.toHost(*it)});
    m_watch->watch(folders);
    m_roundFolders = QSet<QString>(m_state.ScanFolders.cbegin(), m_state.ScanFolders.cend());
    m_outOfTurn.clear();
    m_pendingChanges.clear();
}

bool FolderScan::takeChangedFolder()
{
    if (!m_watch)
        return false;
    // Only folders of this round that have not had their turn out of it wait; each once.
    for (const QString &folder : m_watch->takeChanged()) {
        if (m_roundFolders.contains(folder) && !m_outOfTurn.contains(folder)) {
            m_outOfTurn.insert(folder);
            m_pendingChanges.append(folder);
        }
    }
    while (!m_pendingChanges.isEmpty()) {
        const QString folder = m_pendingChanges.takeFirst();
        if (!m_roundFolders.contains(folder))
            continue;   // the task list was reloaded meanwhile
        m_state.ScanFolders.removeOne(folder);
        m_state.ScanFolders.append(folder);
        return true;
    }
    return false;
}

FolderScan::Step FolderScan::runAllFoldersOnce()
{
    if (!permitted())
        return Step::GateClosed;
    m_state.ScanFolders.clear();
    m_state.ResumeScanFolder.clear();
    m_totals = Totals();
    m_holding = true;
    m_walkEveryFolder = true;
    struct WriteAtEnd {
        FolderScan &scan;
        ~WriteAtEnd()
        {
            scan.m_holding = false;
            scan.m_walkEveryFolder = false;
            scan.writeNewRows();
        }
    } writeAtEnd{*this};
    for (;;) {
        const Step step = scanNextFolder();
        if (step == Step::NothingToScan)
            return Step::Scanned;
        if (step != Step::Scanned)
            return step;
        if (m_state.ScanFolders.isEmpty())
            return Step::Scanned;
    }
}

DiscoveryResult FolderScan::DiscoverNewFiles(const QString &folderPath, const QStringList &names)
{
    DiscoveryResult result;
    const QString folder = WithBackslash(folderPath);

    // Everything that depends on the folder alone is worked out once per folder.
    const ThumbnailNames thumbnails(m_host);
    NewRowBuilder newRows(m_probe, folder, NewRowBuilder::Locality::Local, m_controls.lstFILETYPESLIST.items());

    // Every look-up of the walk is made through this connection; when events running during the
    // walk close or switch the catalogue, the walk ends and its queued rows are not written.
    const quint64 generation = m_catalogue.connectionGeneration();
    // The folder's rows as they are before the walk: a file whose tag is among them needs no
    // look-up of its own, and weeding checks these rows afterwards (rows added by this walk
    // name files that were there a moment ago).
    const RowsResult before = m_catalogue.rowsOfFolder(newRows.folderTag());
    const FolderTags catalogued = before ? FolderTags::of(*before) : FolderTags();
    DoEvents();

    RowWriter &batch = *m_newRows;
    if (batch.pending() == 0)
        m_heldSince.restart();
    const int writtenBefore = batch.written();
    const int failedBefore = batch.failed();
    EventPacer pacer(m_env.clock);
    for (const QString &name : names) {
        m_probe.setImageFile(QString());
        if (thumbnails.isThumbnail(name))
            continue;
        discoverFile(folder, name, catalogued, newRows, batch, generation, result);
        if (batch.pending() >= kMaxHeldRows)
            writeNewRows();
        pacer.yieldIfDue();
        if (m_state.AbortFolderScan || m_catalogue.connectionGeneration() != generation)
            break;
    }
    m_heldFolders.insert(folderPath);
    if (!holdNewRows() || m_state.AbortFolderScan || m_catalogue.connectionGeneration() != generation)
        writeNewRows();
    result.added = batch.written() - writtenBefore;
    result.writeFailed = batch.failed() - failedBefore;
    result.failed += result.writeFailed;
    // Weeding checks rows read through the old connection: never against another catalogue.
    result.aborted = m_state.AbortFolderScan || m_catalogue.connectionGeneration() != generation;
    if (!result.aborted)
        result.weeding = before ? m_weeding.weedRows(*before, generation) : m_weeding.weedFolder(folder);
    return result;
}

void FolderScan::discoverFile(const QString &folder, const QString &name, const FolderTags &catalogued,
                              NewRowBuilder &newRows, RowWriter &batch, quint64 generation,
                              DiscoveryResult &result)
{
    const QString fullPath = folder + name;
    // One look-up of the file: its tag, size, space and date all come from these facts.
    const Result<FileFacts> looked = m_env.files.facts(fullPath);
    if (!looked) {
        // Vanished since the folder was listed: the next visit sees it again if it comes back.
        // Any other cause (a permission, an I/O error) is said once a day.
        if (m_env.files.check(fullPath).state != PathState::Gone) {
            ++result.unreadable;
            logUnreadable(fullPath, looked.error());
        }
        return;
    }
    const std::optional<FileFacts> facts = *looked;
    const QString tag = m_probe.TagOfFolderAndFile(fullPath, *facts);
    if (tag.isEmpty() || catalogued.tags.contains(tag))
        return;
    const RowResult found = m_catalogue.findByTag(tag);
    if (!found) {
        ++result.failed;
        m_log.AppendLog(QStringLiteral("Unable to look up ") + fullPath + QStringLiteral(": ") + found.error()
                        + QStringLiteral("\r\n"));
        return;
    }
    if (found->has_value())
        return;
    m_status.setText(QStringLiteral("Found New Files"));
    // A file whose size or date cannot be read has changed since the listing; the next visit
    // sees it again. Rows of the same name under another tag are the rows of the file before it
    // changed (grown, rewritten, touched): the new row takes their place.
    if (auto row = newRows.build(name, tag, m_env.clock.todayText(), facts, NewRowBuilder::MissingFacts::NoRow))
        batch.addNew(*row, fullPath, generation, catalogued.byName.value(name));
}

}  // namespace vantor

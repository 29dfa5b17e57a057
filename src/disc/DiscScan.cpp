#include "disc/DiscScan.h"

#include "catalogue/Catalogue.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/ThumbnailPattern.h"
#include "log/LogBox.h"
#include "platform/Controls.h"
#include "platform/Env.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/FolderWalk.h"
#include "platform/MessageBoxes.h"
#include "platform/VbText.h"
#include "platform/WindowActions.h"
#include "platform/probe/ImageProbe.h"
#include "scan/FolderScan.h"

#include <algorithm>

namespace vantor {

namespace {

// Queued rows are written when this many are waiting or this long after the last write, so a
// crash loses little and each transaction stays short.
constexpr int kFlushRows = 64;
constexpr qint64 kFlushMs = 500;
// One pass of the pause loop: the timers and clicks of the window are handled meanwhile, and the
// processor sleeps instead of spinning.
constexpr int kPauseWaitMs = 50;
// A run that could not write its rows is tried again after 1, 2, 4 ... minutes, at most an hour.
constexpr int kFirstRetryMinutes = 1;
constexpr int kLastRetryMinutes = 60;

QString FilesText(qint64 n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

}  // namespace

DiscScan::DiscScan(const WorkerContext &context, Catalogue &catalogue, ImageProbe &probe, Measurement &measure,
                   Button &cmdSCANCDNOW, IDatabaseChooser &chooser, SwitchDatabase switchDatabase,
                   ShowNotice showNotice, QObject *parent)
    : QObject(parent), m_env(context.env), m_state(context.state), m_controls(context.controls),
      m_status(context.status), m_log(context.log), m_host(context.host), m_catalogue(catalogue), m_probe(probe),
      m_scanNow(cmdSCANCDNOW), m_window(context.window), m_chooser(chooser),
      m_switchDatabase(std::move(switchDatabase)), m_showNotice(std::move(showNotice)),
      m_writer(catalogue, context.log, context.env.clock, RowWriter::FailureText::CatalogueFile),
      m_record(context, catalogue, probe, measure, m_writer), m_sinceFlush(context.env.clock)
{
}

void DiscScan::connectControls()
{
    connect(&m_scanNow, &Button::clicked, this, &DiscScan::cmdSCANCDNOW_Click);
}

void DiscScan::log(const QString &line)
{
    m_log.AppendLog(line + QStringLiteral("\r\n"));
}

void DiscScan::logSkipped(const QString &folder, const SkippedNames &skipped)
{
    // A run lists each folder once, so every skipped name is logged once per run.
    for (const SkippedName &name : skipped)
        log(name.describe(folder));
}

bool DiscScan::discChanged() const
{
    return m_probe.VolumeLabelOf(m_driveLetter) != m_state.DiscVolume;
}

void DiscScan::cmdSCANCDNOW_Click()
{
    // A timer tick or a click handled while the chooser is open or the walk yields must not
    // start a second run on top of this one.
    if (m_inRun)
        return;
    m_inRun = true;
    run();
    m_inRun = false;
}

void DiscScan::run()
{
    m_outcome = DiscScanOutcome::NotRun;
    m_count = 0;
    m_total = 0;
    m_notWritten = 0;
    m_added = m_replaced = m_refreshed = m_unreadable = m_removed = 0;
    m_writerLostBefore = m_writer.failed() + m_writer.dropped();
    m_catalogueRefused = false;
    m_record.startRun();
    m_currentFolder.clear();
    const QString drive = m_controls.cboCDDRIVE.text();
    m_driveLetter = drive.left(1);

    if (m_host.DatabaseEngine == u"ACCESS" && m_host.otherDatabasesUpperBound() >= 1 && !chooseDatabase())
        return;
    // The drive monitor keeps ticking while the chooser is open: a disc ejected meanwhile left no
    // label to scan, and walking the empty drive would report an empty disc as completed.
    if (m_state.DiscVolume.isEmpty()) {
        m_scanNow.setEnabled(false);
        m_outcome = DiscScanOutcome::NoDisc;
        return;
    }

    WindowActions::call(m_window.minimize);
    m_scanNow.setEnabled(false);
    m_state.AbortDiscScan = false;
    m_state.DiscScanDone = false;
    m_state.DiscFolders.clear();
    log(QStringLiteral("Scanning Disc Volume ") + m_state.DiscVolume + QStringLiteral(" in Drive ") + drive);
    m_status.setText(kScanningCd);
    m_state.DiscScanRunning = true;

    const QString patterns = BuildFolderQuery(m_controls.lstFILETYPES.selectedItems()).patternList;
    if (patterns.isEmpty()) {
        noFileTypes();
        return;
    }
    const ThumbnailNames thumbnails(m_host);

    log(QStringLiteral("Building Folder List..."));
    BuildDiscFolderList(m_driveLetter + QStringLiteral(":\\"));
    if (!m_state.AbortDiscScan) {
        log(QStringLiteral("Scanning..."));
        listFolders(patterns, thumbnails);
        walk(thumbnails);
        // With the catalogue refusing look-ups every row would look unmarked.
        if (!m_state.AbortDiscScan && !m_catalogueRefused)
            staleRecordPass();
    }
    close();
}

bool DiscScan::chooseDatabase()
{
    WindowActions::call(m_window.clearTopmost);
    const ChooserResult choice = m_chooser.choose();
    WindowActions::call(m_window.setTopmost);
    if (choice.cancelled || choice.selectedIndex < 0) {
        m_scanNow.setEnabled(false);
        m_outcome = DiscScanOutcome::Cancelled;
        return false;
    }
    if (choice.selectedText.toLower() != m_host.DatabasePath.toLower()
        && !(m_switchDatabase && m_switchDatabase(choice.selectedText))) {
        m_outcome = DiscScanOutcome::SwitchFailed;
        return false;
    }
    return true;
}

void DiscScan::BuildDiscFolderList(const QString &path)
{
    // A folder of the disc that cannot be listed is left out with its tree; its files could not
    // be listed either.
    FolderWalkSteps steps;
    steps.stop = [this] { return m_state.AbortDiscScan; };
    steps.skipped = [this](const QString &folder, const SkippedNames &skipped) { logSkipped(folder, skipped); };
    steps.visit = [this](const QString &folder) {
        m_state.DiscFolders.append(WithBackslash(folder));
        DoEvents();
    };
    WalkFolders(m_env.files, path, steps);
}

bool DiscScan::holdWhilePaused(const std::function<bool()> &stopWhen, const std::function<bool()> &leaveWhen)
{
    while (m_controls.chkPAUSE.isChecked()) {
        if (stopWhen())
            return false;
        if (leaveWhen && leaveWhen())
            return true;
        // Nothing stays queued while the user holds the scan.
        m_writer.flush();
        m_sinceFlush.restart();
        WaitWithEvents(kPauseWaitMs);
    }
    return true;
}

void DiscScan::flushIfDue()
{
    if (m_writer.pending() >= kFlushRows || m_sinceFlush.elapsed() >= kFlushMs) {
        m_writer.flush();
        m_sinceFlush.restart();
    }
}

void DiscScan::listFolders(const QString &patterns, const ThumbnailNames &thumbnails)
{
    // The names of a whole disc are a small part of what reading its files costs, in time and
    // in memory; listed once, the walk, its look-ahead and the total all see the same names.
    m_listings.clear();
    m_total = 0;
    for (const QString &folder : std::as_const(m_state.DiscFolders)) {
        if (m_state.AbortDiscScan)
            return;
        SkippedNames skipped;
        Result<QStringList> names = m_env.files.listFiles(folder, patterns, &skipped);
        if (names) {
            for (const QString &name : *names)
                m_total += !thumbnails.isThumbnail(name);
        }
        m_listings.push_back(FolderListing{std::move(names), std::move(skipped)});
        DoEvents();
    }
}

QVector<AheadJob> DiscScan::nextJobs(const ThumbnailNames &thumbnails, int wanted)
{
    QVector<AheadJob> jobs;
    AheadCursor &at = m_aheadAt;
    const qsizetype folders = qsizetype(m_listings.size());
    while (jobs.size() < wanted && at.folder < folders) {
        const bool listed = at.folder >= 0 && m_listings[at.folder].names;
        const QStringList *names = listed ? &*m_listings[at.folder].names : nullptr;
        if (!names || at.next >= names->size()) {
            if (++at.folder >= folders)
                break;
            at.next = 0;
            at.catalogued.clear();
            if (const RowsResult rows = m_catalogue.rowsOfFolder(m_probe.TagOfFolder(m_state.DiscFolders[at.folder])))
                at.catalogued = FolderTags::of(*rows).tags;
            continue;
        }
        const QString &folder = m_state.DiscFolders[at.folder];
        const QString &name = (*names)[at.next++];
        // Files with rows are refreshed, which measures only what their rows lack.
        if (!thumbnails.isThumbnail(name) && !at.catalogued.contains(m_probe.TagOfFolderAndFile(folder + name)))
            jobs.append(m_record.aheadJob(folder, name));
    }
    return jobs;
}

void DiscScan::walk(const ThumbnailNames &thumbnails)
{
    m_sinceFlush.restart();
    m_aheadAt = AheadCursor{};
    std::optional<MeasureAhead> ahead;
    if (const int workers = MeasureAhead::workersFor(m_aheadWorkers); workers > 0) {
        ahead.emplace(
            m_env.clock, [this, &thumbnails](int wanted) { return nextJobs(thumbnails, wanted); },
            [this] { return m_state.AbortDiscScan; }, workers);
        m_record.setMeasureAhead(&*ahead);
    }
    walkFolders(thumbnails);
    m_record.setMeasureAhead(nullptr);
    ahead.reset();
    m_listings.clear();
}

void DiscScan::walkFolders(const ThumbnailNames &thumbnails)
{
    const auto stopWalk = [this] { return discChanged() || m_state.AbortDiscScan; };
    for (qsizetype i = 0; i < qsizetype(m_listings.size()); ++i) {
        const QString folder = m_state.DiscFolders[i];
        const FolderListing &listing = m_listings[i];
        logSkipped(folder, listing.skipped);
        if (!listing.names) {
            if (stopWalk())
                break;
            log(QStringLiteral("Unable to list folder ") + folder);
            continue;
        }
        bool stopped = false;
        for (const QString &name : *listing.names) {
            if (stopWalk() || !holdWhilePaused(stopWalk, {})) {
                stopped = true;
                break;
            }
            m_currentFolder = folder;
            if (!thumbnails.isThumbnail(name)) {
                const DiscFileRecord::Result result = m_record.CatalogueDiscFile(folder, name);
                ++m_count;
                m_status.setText(kScanningCd + QStringLiteral(" - ") + QString::number(m_count) + QStringLiteral(" of ")
                                 + QString::number(std::max(m_total, m_count)));
                m_added += result == DiscFileRecord::Result::Added;
                m_replaced += result == DiscFileRecord::Result::Replaced;
                m_refreshed += result == DiscFileRecord::Result::Refreshed;
                m_unreadable += result == DiscFileRecord::Result::Failed;
                // A refused look-up means the catalogue is closed or unreachable: every later
                // file would fail the same way, so the walk ends here and the run is reported
                // as not completed.
                if (result == DiscFileRecord::Result::CatalogueRefused) {
                    ++m_notWritten;
                    m_catalogueRefused = true;
                    stopped = true;
                    break;
                }
                flushIfDue();
                DoEvents();
            }
            if (m_state.AbortDiscScan) {
                stopped = true;
                break;
            }
        }
        m_writer.flush();
        m_sinceFlush.restart();
        if (stopped)
            break;
    }
}

void DiscScan::staleRecordPass()
{
    // The rows of the last folder walked that no scan has marked, whose files are gone.
    if (m_currentFolder.isEmpty())
        return;
    const RowsResult rows = m_catalogue.rowsOfFolder(m_probe.TagOfFolder(m_currentFolder), true);
    DoEvents();
    if (!rows) {
        log(QStringLiteral("Unable to check the catalogue for removed files - ") + rows.error());
        return;
    }
    const auto changed = [this] { return discChanged(); };
    const auto aborted = [this] { return m_state.AbortDiscScan; };
    int unchecked = 0;
    QString uncheckedReason;
    for (const CatalogRecord &row : *rows) {
        if (discChanged() || m_state.AbortDiscScan || !holdWhilePaused(changed, aborted))
            break;
        // A file counts as gone only while the disc it was on is still in the drive: with the
        // disc ejected every file would look gone. A file that cannot be checked (a read error
        // of a scratched disc) keeps its record.
        const QString path = row.fullPath();
        const PathCheck found = m_env.files.check(path);
        if (!found.known()) {
            if (unchecked++ == 0)
                uncheckedReason = found.reason;
        } else if (found.fileGone() && !discChanged()) {
            if (const Status deleted = m_catalogue.deleteRow(row.id()); deleted)
                ++m_removed;
            else
                log(QStringLiteral("Unable to remove the record of ") + path + QStringLiteral(" - ") + deleted.error());
        }
        DoEvents();
        if (m_state.AbortDiscScan)
            break;
    }
    // With the disc gone every look-up fails; the run's end says so.
    if (unchecked > 0 && !discChanged()) {
        log(QStringLiteral("Unable to check ") + QString::number(unchecked)
            + (unchecked == 1 ? QStringLiteral(" file in ") : QStringLiteral(" files in ")) + m_currentFolder
            + QStringLiteral(" - ") + uncheckedReason + QStringLiteral("; their records are kept"));
    }
}

void DiscScan::close()
{
    m_writer.flush();
    const bool changed = discChanged();
    const bool aborted = m_state.AbortDiscScan;
    // Rows the writer could not write, or dropped because the catalogue was closed or switched
    // after they were looked up, are missing just the same.
    m_notWritten += m_writer.failed() + m_writer.dropped() - m_writerLostBefore;
    const bool written = m_notWritten == 0;
    if (!aborted && !changed && !written) {
        // Rows are missing from the catalogue: the run is not complete, and the disc stays
        // eligible so that the drive monitor scans it again once the catalogue takes rows, after
        // a pause that grows with each run that fails alike.
        const int minutes = std::min(kFirstRetryMinutes << std::min(m_state.DiscRetries, 6), kLastRetryMinutes);
        ++m_state.DiscRetries;
        m_state.DiscRetryAt = m_env.clock.now().addSecs(qint64(minutes) * 60);
        log(QStringLiteral("Scanning of Disc Volume ") + m_state.DiscVolume + QStringLiteral(" Not Completed - ")
            + FilesText(m_notWritten) + QStringLiteral(" could not be written to the catalogue; tried again in ")
            + QString::number(minutes) + (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes")));
        m_scanNow.setEnabled(true);
    }
    if (!aborted && !changed && written) {
        m_state.DiscRetries = 0;
        m_state.DiscRetryAt = QDateTime();
        log(QStringLiteral("Completed Scanning Disc Volume ") + m_state.DiscVolume + QStringLiteral(", ")
            + FilesText(m_count) + QStringLiteral(" found"));
        // Files a scratched disc or a permission kept from being read have no row; the disc is
        // not scanned again by itself for them, only when asked.
        if (m_unreadable > 0)
            log(FilesText(m_unreadable) + QStringLiteral(" of Disc Volume ") + m_state.DiscVolume
                + QStringLiteral(" could not be read (see above) and ")
                + (m_unreadable == 1 ? QStringLiteral("has") : QStringLiteral("have")) + QStringLiteral(" no record"));
        if (m_showNotice)
            m_showNotice(m_state.DiscVolume);
    }
    if (changed)
        log(QStringLiteral("Scanning Aborted - Disc Ejected / Changed"));
    if (aborted)
        log(QStringLiteral("Scanning Aborted"));
    m_state.DiscScanDone = true;
    m_state.DiscScanRunning = false;
    if (!aborted)
        m_status.setText(QString());
    m_outcome = aborted   ? DiscScanOutcome::Aborted
                : changed ? DiscScanOutcome::DiscChanged
                : written ? DiscScanOutcome::Completed
                          : DiscScanOutcome::NotWritten;
}

void DiscScan::noFileTypes()
{
    WindowActions::call(m_window.maximize);
    WindowActions::call(m_window.selectTab, 0);
    DoEvents();
    WindowActions::call(m_window.clearTopmost);
    m_env.boxes.show(QStringLiteral("No Filetypes Selected!"), mb::Exclamation, QStringLiteral("Vantor - Scan CD"));
    WindowActions::call(m_window.setTopmost);
    log(QStringLiteral("Scanning Aborted - Parameters Incomplete"));
    m_state.DiscScanRunning = false;
    // The run is over: a later exit must not ask about an unfinished disc scan.
    m_state.DiscScanDone = true;
    m_outcome = DiscScanOutcome::NoFileTypes;
}

}  // namespace vantor

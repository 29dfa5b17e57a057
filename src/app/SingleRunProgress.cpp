// What the progress line of a single run shows: the folders of the folder scan, then the rows
// the null-data pass completes (with the bytes it hashed); for a disc, its files.
#include "app/frmMAIN.h"

#include "catalogue/Measurement.h"
#include "catalogue/NullDataPass.h"
#include "disc/DiscScan.h"
#include "scan/FolderScan.h"

namespace vantor {

std::function<RunProgress::Sample()> frmMAIN::onceProgress()
{
    // Not on a terminal, nothing is shown, so the catalogue count below is skipped.
    if (!RunProgress::StandardErrorIsTerminal())
        return [] { return RunProgress::Sample(); };
    qint64 rowsToComplete = 0;
    // Rows still to complete are counted once, at the start; the count is 0 when the catalogue is
    // closed or the count fails.
    if (connection.isOpen())
        rowsToComplete = catalogue.countToComplete().value_or(0);
    // Baselines, so that the line shows only this run's files and bytes.
    const qint64 filesBefore = m_measure1->filesHashed();
    const qint64 bytesBefore = m_measure1->bytesHashed();
    qint64 mostFolders = 0;
    // mostFolders lives on across calls: it holds the longest folder queue seen so far.
    return [this, rowsToComplete, filesBefore, bytesBefore, mostFolders]() mutable {
        RunProgress::Sample sample;
        if (m_nullData->busy()) {
            sample.what = QStringLiteral("Completing rows");
            sample.done = m_measure1->filesHashed() - filesBefore;
            // The rows counted at the start plus those the folder scan added; the max keeps done
            // from passing total.
            sample.total = std::max(rowsToComplete + m_folderScan->totals().added, sample.done);
            sample.bytes = m_measure1->bytesHashed() - bytesBefore;
        } else if (m_folderScan->busy() || !state.ScanFolders.isEmpty()) {
            mostFolders = std::max<qint64>(mostFolders, state.ScanFolders.size());
            sample.what = QStringLiteral("Scanning folders");
            // For example, a queue that peaked at 10 and now holds 4 shows 6 of 10.
            sample.done = mostFolders - state.ScanFolders.size();
            sample.total = mostFolders;
        }
        return sample;
    };
}

std::function<RunProgress::Sample()> frmMAIN::discProgress()
{
    const qint64 bytesBefore = m_measure2->bytesHashed();
    return [this, bytesBefore] {
        RunProgress::Sample sample;
        // Nothing is shown until the disc scan has counted its files.
        if (!state.DiscScanRunning || m_discScan->filesTotal() == 0)
            return sample;
        sample.what = QStringLiteral("Scanning disc");
        sample.done = m_discScan->filesExamined();
        sample.total = std::max(m_discScan->filesTotal(), sample.done);
        sample.bytes = m_measure2->bytesHashed() - bytesBefore;
        return sample;
    };
}

}  // namespace vantor

/*
 * Saves a PNG of each tab of the main window once the program has started, then exits.
 * ScheduleScreenshots polls the form every 250 ms until the status line has left its starting text
 * and the processor load has a caption, or until 20 s have passed. It then waits a further moment
 * and calls SaveScreenshots, which steps through the tabs, grabs the window and restores the tab
 * that was shown before.
 */
#include "app/view/Screenshots.h"

#include "app/frmMAIN.h"
#include "app/view/MainView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <memory>

namespace vantor {

namespace {

constexpr int kPollMs = 250;
constexpr int kLongestWaitMs = 20000;
// After the first status, a moment for the first log lines and the eyes of the first tick.
constexpr int kSettleMs = 1500;

}  // namespace

bool SaveScreenshots(MainView &view, frmMAIN &form, const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        qWarning("vantor: cannot create the folder %s", qPrintable(folder));
        return false;
    }
    bool saved = true;
    const int tabBefore = form.window.tab();
    for (int tab = 0; tab < view.tabMAIN()->count(); ++tab) {
        form.window.setTab(tab);
        // Lets the tab switch reach the widgets and repaint before the window is grabbed.
        QCoreApplication::processEvents();
        const QString file = QDir(folder).filePath(
            QStringLiteral("%1-%2.png").arg(tab + 1).arg(view.tabMAIN()->tabText(tab)));
        if (view.grab().save(file, "PNG")) {
            qInfo("vantor: saved %s", qPrintable(file));
        } else {
            qWarning("vantor: cannot write %s", qPrintable(file));
            saved = false;
        }
    }
    form.window.setTab(tabBefore);
    return saved;
}

void ScheduleScreenshots(MainView &view, frmMAIN &form, const QString &folder)
{
    auto *poll = new QTimer(&view);
    // Captured by value in the lambda, so the clock lives as long as the poll does. The first tick
    // after 20000 ms goes ahead even if start-up never finished.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(kPollMs);
    QObject::connect(poll, &QTimer::timeout, &view, [&view, &form, folder, poll, clock] {
        // Started: the gate has set its first status and measured the processor load twice.
        const bool started = form.txtSTATUS.text() != StatusLine::kStarting
            && !form.controls.lblPROC.caption().isEmpty();
        if (!started && clock->elapsed() < kLongestWaitMs)
            return;
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(kSettleMs, &view, [&view, &form, folder] {
            SaveScreenshots(view, form, folder);
            // Skipped while tmrSHUTDOWN is running, so the exit handler is not called on top of
            // it.
            if (!form.tmrSHUTDOWN.isActive())
                form.mnuFILE_EXIT_Click();
        });
    });
    poll->start();
}

}  // namespace vantor

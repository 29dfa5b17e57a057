#include "app/InstanceControl.h"

#include "app/frmMAIN.h"
#include "catalogue/NullDataPass.h"
#include "platform/ControlSocket.h"
#include "platform/Printable.h"
#include "scan/FolderScan.h"
#include "scan/ScanGate.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

namespace vantor {

namespace {

// Log lines that report a failure begin with or hold one of these words.
const QStringList kFailureMarks = {QStringLiteral("Unable to"), QStringLiteral("could not"),
                                   QStringLiteral("Error"), QStringLiteral("failed"),
                                   QStringLiteral("Not Completed"), QStringLiteral("cannot")};

// The newest line of the log that reports a failure; "" when none is left in the log.
QString lastFailureLine(const QString &log)
{
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        for (const QString &mark : kFailureMarks)
            if (line->contains(mark))
                return line->trimmed();
    return QString();
}

QString text(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    if (value.isDouble())
        return QString::number(value.toInteger());
    if (value.isNull())
        return QStringLiteral("?");
    return value.toString().isEmpty() ? QStringLiteral("-") : value.toString();
}

}  // namespace

InstanceControl::InstanceControl(frmMAIN &main) : QObject(&main), m_main(main)
{
    m_started.start();
}

InstanceControl::~InstanceControl() = default;

bool InstanceControl::listen()
{
    m_server = std::make_unique<ControlServer>(m_main.env.programFile(kSocketName),
                                               [this](const QString &request) { return answer(request); });
    const Status listening = m_server->listen();
    if (!listening) {
        m_main.txtLOG.AppendLog(QStringLiteral("Unable to take requests on ") + m_server->path() + QStringLiteral(": ")
                                + listening.error() + QStringLiteral("\r\n"));
        m_server.reset();
    }
    return listening.ok();
}

QJsonObject InstanceControl::status() const
{
    const HostSettings &host = m_main.host;
    QJsonObject s;
    // Names in the status are written in the log's escaped form, plain and in JSON alike.
    s[QStringLiteral("status")] = PrintableText(m_main.txtSTATUS.text());
    s[QStringLiteral("paused")] = m_main.controls.chkPAUSE.value() == 1 && !m_main.resumeHeld();
    s[QStringLiteral("gate")] = PrintableText(m_main.state.OkToScan                 ? QStringLiteral("open")
                                              : m_main.gate().holdReason().isEmpty() ? m_main.txtSTATUS.text()
                                                                                     : m_main.gate().holdReason());
    s[QStringLiteral("engine")] = host.DatabaseEngine;
    s[QStringLiteral("catalogue")] = PrintableText(host.isServerEngine() ? host.DatabaseServer : host.DatabasePath);
    s[QStringLiteral("scanning")] = PrintableText(m_main.folderScan().busy() ? m_main.folderScan().visitedFolder() : QString());
    // Counted only when the catalogue has nothing else to do: the answer never waits behind a
    // statement (a lock, a slow server); otherwise the last count stands. A count reads the whole
    // table, and `--status --follow` asks every second: it is taken again when this instance has
    // changed rows since, or when five seconds have passed (another program may have).
    const CatalogueConnection &connection = m_main.connection;
    const FolderScan::Totals &folders = m_main.folderScan().totals();
    const PassCounts &rows = m_main.nullData().sinceStart();
    const qint64 changes = qint64(folders.added) + folders.replaced + folders.removed + rows.completed + rows.replaced
                           + rows.deleted + rows.unmeasurable;
    if (!connection.isOpen()) {
        m_rows = m_waiting = QJsonValue::Null;
    } else if (connection.idle() && !connection.callerWaiting()
               && (m_rows.isNull() || changes != m_changesCounted || m_counted.hasExpired(kCountEveryMs))) {
        if (const Result<Catalogue::Totals> n = m_main.catalogue.totals()) {
            m_rows = n->rows;
            m_waiting = n->waiting;
            m_changesCounted = changes;
            m_counted.start();
        }
    }
    s[QStringLiteral("rows")] = m_rows;
    s[QStringLiteral("complete")] = m_rows.isNull() || m_waiting.isNull() ? QJsonValue(QJsonValue::Null)
                                                                          : QJsonValue(m_rows.toInteger() - m_waiting.toInteger());
    s[QStringLiteral("waiting")] = m_waiting;
    s[QStringLiteral("measuring")] = PrintableText(m_main.nullData().measuring());
    s[QStringLiteral("added")] = folders.added;
    s[QStringLiteral("replaced")] = folders.replaced + rows.replaced;
    s[QStringLiteral("completed")] = rows.completed;
    s[QStringLiteral("removed")] = folders.removed + rows.deleted;
    s[QStringLiteral("relabelled")] = m_main.state.RelabelledRows < 0 ? QJsonValue(QJsonValue::Null)
                                                                      : QJsonValue(m_main.state.RelabelledRows);
    s[QStringLiteral("last_error")] = PrintableText(lastFailureLine(m_main.txtLOG.text()));
    s[QStringLiteral("pid")] = qint64(QCoreApplication::applicationPid());
    s[QStringLiteral("version")] = QCoreApplication::applicationVersion();
    s[QStringLiteral("uptime")] = m_started.elapsed() / 1000;
    return s;
}

QString InstanceControl::statusLines(const QJsonObject &status)
{
    // The order a reader looks for them in, not the object's sorted keys.
    static const QStringList order = {QStringLiteral("status"),  QStringLiteral("paused"),   QStringLiteral("gate"),
                                      QStringLiteral("engine"),  QStringLiteral("catalogue"), QStringLiteral("scanning"),
                                      QStringLiteral("measuring"), QStringLiteral("rows"), QStringLiteral("complete"),
                                      QStringLiteral("waiting"), QStringLiteral("added"),     QStringLiteral("replaced"),
                                      QStringLiteral("completed"),
                                      QStringLiteral("removed"), QStringLiteral("relabelled"),
                                      QStringLiteral("last_error"), QStringLiteral("pid"),
                                      QStringLiteral("version"), QStringLiteral("uptime")};
    QString lines;
    // Keys are single words for scripts; the lines read as words ("last error").
    for (const QString &key : order)
        lines += QString(key).replace(u'_', u' ') + QStringLiteral(": ") + text(status.value(key)) + u'\n';
    return lines;
}

QString InstanceControl::answer(const QString &request)
{
    if (request == u"status")
        return statusLines(status());
    if (request == u"status json")
        return QString::fromUtf8(QJsonDocument(status()).toJson(QJsonDocument::Compact)) + u'\n';
    if (request == u"pause")
        return pause(true);
    if (request == u"resume")
        return pause(false);
    if (request == u"scan-now")
        return scanNow();
    if (request == u"quit") {
        // After the answer has left: the exit stops the event loop soon after.
        QTimer::singleShot(0, &m_main, [this] { m_main.exitOnRequest(); });
        return QStringLiteral("Shutting down\n");
    }
    return QStringLiteral("error: unknown request \"%1\" (known: status, status json, pause, resume, quit, "
                          "scan-now)\n")
        .arg(request.left(80));
}

QString InstanceControl::pause(bool on)
{
    // The box's own change handler runs, as for a click.
    if (on)
        m_main.dropHeldResume();
    m_main.controls.chkPAUSE.setValue(on ? 1 : 0);
    if (!on && m_main.resumeHeld())
        return QStringLiteral("Resumed; work goes on once the catalogue has been closed after the pause\n");
    return on ? QStringLiteral("Paused; work stops at the scan gate's next tick\n")
              : QStringLiteral("Resumed; work goes on at the scan gate's next tick\n");
}

QString InstanceControl::scanNow()
{
    if (m_main.folderScan().busy())
        return QStringLiteral("A folder is being scanned now\n");
    QTimer::singleShot(0, &m_main, [this] { m_main.scanNextFolder(); });
    if (!m_main.state.OkToScan)
        return QStringLiteral("The folder scan's tick runs now, but the scan gate holds work back: ")
               + (m_main.gate().holdReason().isEmpty() ? m_main.txtSTATUS.text() : m_main.gate().holdReason()) + u'\n';
    return QStringLiteral("The folder scan's next tick runs now\n");
}

}  // namespace vantor

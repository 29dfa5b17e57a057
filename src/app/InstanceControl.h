#pragma once
// Control of the running instance from the command line: the requests that arrive on the
// program folder's control socket (see ControlSocket.h), answered from the main window's state.
//
//   status [json]  what the scanner is doing, one "name: value" a line, or one JSON object
//   pause, resume  tick or clear the Pause box, exactly as the user would
//   quit           the orderly exit, as a signal asks for it
//   scan-now       the folder scan's next tick, at once
//
// Any other request is answered with an "error: " line.
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace vantor {

class ControlServer;
class frmMAIN;

class InstanceControl : public QObject {
public:
    static inline const QString kSocketName = QStringLiteral("vantor.sock");

    // `main` must outlive this object.
    explicit InstanceControl(frmMAIN &main);
    ~InstanceControl() override;

    // Listens on the socket in the program folder; a failure is logged with its reason and the
    // scanner runs on without control.
    bool listen();

    // The answer to one request line.
    QString answer(const QString &request);
    // The state a status request reports, by field.
    QJsonObject status() const;
    // The same as "name: value" lines.
    static QString statusLines(const QJsonObject &status);

private:
    QString pause(bool on);
    QString scanNow();

    frmMAIN &m_main;
    mutable QJsonValue m_rows = QJsonValue::Null;
    mutable QJsonValue m_waiting = QJsonValue::Null;   // the last count of rows to complete
    QElapsedTimer m_started;                           // since the instance started (uptime)
    mutable QElapsedTimer m_counted;                   // since the last count of the rows
    mutable qint64 m_changesCounted = -1;              // this instance's row changes at that count
    static constexpr qint64 kCountEveryMs = 5000;
    std::unique_ptr<ControlServer> m_server;
};

}  // namespace vantor

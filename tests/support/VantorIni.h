#pragma once
// vantor.ini as the tests and benchmarks write it: every day permitted, work allowed either by a
// processor threshold no load exceeds or by a time window of the whole day, the named groups
// and file types selected, no folder discovery, the disc scan off.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vantor::test {

struct VantorIni {
    QString level = QStringLiteral("Very Aggressive");
    bool allDay = false;   // permitted by the time window (all day) instead of the processor load
    QStringList lookFor = {QStringLiteral("Photos")};
    QStringList fileTypes = {QStringLiteral(".jpg")};
    QString cdDrive;       // "Scan CD Drive"
    bool scanDvd = false;

    QByteArray bytes() const
    {
        QByteArray ini = "[Settings]\r\nDatabase - Current\r\nBackground Scanning - " + level.toUtf8() + "\r\n";
        ini += allDay ? "CPU Threshhold - 100\r\nStart Time - 12:00 AM\r\nStop Time - 11:59 PM\r\n"
                        "Run Per CPU - 0\r\nRun Per Time - 1\r\n"
                      : "CPU Threshhold - 100\r\nStart Time - 10:00 PM\r\nStop Time - 06:00 AM\r\n"
                        "Run Per CPU - 1\r\nRun Per Time - 0\r\n";
        for (int day = 1; day <= 7; ++day)
            ini += "On Day " + QByteArray::number(day) + " - 1\r\n";
        ini += "\r\n";
        for (const QString &group : lookFor)
            ini += "Look For - " + group.toUtf8() + "\r\n";
        for (const QString &type : fileTypes)
            ini += "File Type - " + type.toUtf8() + "\r\n";
        ini += "\r\nDiscover Folders - 0\r\nScan CD Drive - " + cdDrive.toUtf8() + "\r\nScan CD Delay - 1\r\n"
               "Do Not Scan DVD - " + QByteArray(scanDvd ? "0" : "1")
               + "\r\nScan Per Tasks - 1\r\nScan CD - 0\r\n\r\nScanning Folders At - \r\n\r\n";
        return ini;
    }
};

}  // namespace vantor::test

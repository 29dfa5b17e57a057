/*
 * Answers --info without a running instance. RunInfo reads pellix.ini into HostSettings, then
 * ReadFileInfo opens the catalogue once and builds one FileInfoReport per path, and PrintFileInfo
 * writes the reports as plain text or as one line of JSON. Each path is turned into the
 * catalogue's Windows form through the drive table. Its folder's rows are fetched by folder tag,
 * and the rows whose file name matches, ignoring case, are kept. The file's present
 * folder-and-file tag then tells a current row from a stale one. Both outputs show the columns of
 * kShownColumns, in that order.
 */
#include "app/InfoCommand.h"

#include "catalogue/CatalogRecord.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Columns.h"
#include "config/HostIni.h"
#include "config/HostSettings.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include "platform/DriveTable.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/Printable.h"
#include "platform/probe/ImageProbe.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace vantor {

namespace {

// The columns shown, in the order a reader looks for them; the picture's thumbnail and pattern
// are binary and left out.
const QList<QStringView> kShownColumns = {
    col::ID,        col::FileType,  col::FileSize, col::DiskSpace, col::FileDate,   col::ScanDate,
    col::Crc32,     col::Md5,       col::Width,    col::Height,    col::ColorDepth, col::AverageR,
    col::AverageG,  col::AverageB,  col::Artist,   col::Title,     col::Seconds,    col::Bitrate,
    col::Volume,    col::Media,     col::IsLocal,  col::Source,    col::FileTag,    col::FolderTag,
    col::FolderAndFileTag,
};

// The drive of the drive table whose root holds `hostPath` (the longest root wins), as the
// catalogue's Windows-form path; "" when none does.
QString windowsFormOf(const DriveTable &drives, const QString &hostPath)
{
    // bestLength starts at -1, so any matching root, even "/", is taken first. Because the test is
    // "<=", a root of equal length found later does not replace an earlier one.
    QString best;
    qsizetype bestLength = -1;
    for (const QChar letter : drives.letters()) {
        const QString root = drives.rootOf(letter);
        if (root.isEmpty())
            continue;
        // "/" is a special case, because adding "/" to it would give "//", which no cleaned path
        // starts with.
        const bool inside = root == u"/" ? hostPath.startsWith(u'/')
                                         : hostPath == root || hostPath.startsWith(root + u'/');
        if (!inside || root.size() <= bestLength)
            continue;
        bestLength = root.size();
        // For example, with drive D at root "/mnt/d", "/mnt/d/pics/a.jpg" gives "D:\pics\a.jpg",
        // and "/mnt/d" itself gives "D:\". That beats a drive at "/", whose root is shorter.
        const QString rest = root == u"/" ? hostPath.mid(1) : hostPath.mid(root.size() + 1);
        best = QString(letter.toUpper()) + QStringLiteral(":\\") + QString(rest).replace(u'/', u'\\');
    }
    return best;
}

QJsonValue jsonOf(const QVariant &value)
{
    // Both an invalid and a null variant become JSON null, which the plain output prints as "-".
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // All integer widths become one JSON number, so a signed and an unsigned column print
        // alike.
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QDateTime:
        // Dates get a fixed text form rather than one that depends on the locale.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return PrintableText(value.toString());
    }
}

QJsonObject rowObject(const CatalogRecord &row)
{
    QJsonObject object;
    for (const QStringView column : kShownColumns)
        object[column.toString().toLower()] = jsonOf(row.value(column));
    return object;
}

FileInfoReport reportOf(const Env &env, Catalogue &catalogue, const ImageProbe &probe, const QString &path)
{
    FileInfoReport report;
    report.path = path;
    const QFileInfo file(path);
    report.exists = file.isFile();
    // The path is made absolute and cleaned first, so relative paths and ".." segments are
    // compared against the drive roots as full paths.
    report.windowsPath = windowsFormOf(env.files.drives(), QDir::cleanPath(file.absoluteFilePath()));
    if (report.windowsPath.isEmpty()) {
        report.state = FileInfoReport::State::Outside;
        return report;
    }
    // Splits at the last backslash, and the folder keeps it. For example, "D:\pics\a.jpg" gives
    // cut 8, folder "D:\pics\" and name "a.jpg".
    const qsizetype cut = report.windowsPath.lastIndexOf(u'\\') + 1;
    const QString folder = report.windowsPath.left(cut);
    const QString name = report.windowsPath.mid(cut);
    const RowsResult rows = catalogue.rowsOfFolder(probe.TagOfFolder(folder));
    if (!rows) {
        report.state = FileInfoReport::State::Unreadable;
        report.error = rows.error();
        return report;
    }
    // A missing file has no tag, so none of its rows can count as current.
    const QString currentTag = report.exists ? probe.TagOfFolderAndFile(report.windowsPath) : QString();
    bool current = false;
    for (const CatalogRecord &row : *rows) {
        if (row.text(col::FileName).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        report.rows << rowObject(row);
        current = current || (!currentTag.isEmpty() && row.text(col::FolderAndFileTag) == currentTag);
    }
    // One current row is enough for Catalogued. Otherwise, no matching row gives NotCatalogued,
    // and stale rows give Changed if the file still exists, or Gone if it does not.
    report.state = current                ? FileInfoReport::State::Catalogued
                   : report.rows.isEmpty() ? FileInfoReport::State::NotCatalogued
                   : report.exists         ? FileInfoReport::State::Changed
                                           : FileInfoReport::State::Gone;
    return report;
}

QString plainValue(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("-");
    // 'g' with 15 digits prints whole numbers such as sizes and IDs in full, without an exponent.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

}  // namespace

QString StateText(FileInfoReport::State state)
{
    switch (state) {
    case FileInfoReport::State::Catalogued: return QStringLiteral("catalogued");
    case FileInfoReport::State::Changed: return QStringLiteral("changed");
    case FileInfoReport::State::Gone: return QStringLiteral("gone");
    case FileInfoReport::State::NotCatalogued: return QStringLiteral("not catalogued");
    case FileInfoReport::State::Outside: return QStringLiteral("outside");
    case FileInfoReport::State::Unreadable: return QStringLiteral("unreadable");
    }
    return QString();
}

Result<QList<FileInfoReport>> ReadFileInfo(const Env &env, const HostSettings &host, const QStringList &paths)
{
    LogBox log;
    CatalogueConnection connection(env, host, log);
    const StepResult opened = connection.ConnectDatabase(false, false);
    if (!opened) {
        // On failure, the last non-empty line the connection logged becomes the error; an empty
        // log falls back to a fixed sentence.
        const QStringList lines = log.text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return Failure(lines.isEmpty() ? QStringLiteral("the catalogue could not be opened") : lines.last());
    }
    Catalogue catalogue(connection);
    const ImageProbe probe(env.files);
    QList<FileInfoReport> reports;
    for (const QString &path : paths)
        reports << reportOf(env, catalogue, probe, path);
    // The database is closed only after every path has been looked up, so all the reports share
    // one connection.
    connection.CloseDatabase();
    return reports;
}

void PrintFileInfo(const QList<FileInfoReport> &reports, bool json, std::FILE *out)
{
    if (json) {
        QJsonArray array;
        for (const FileInfoReport &report : reports) {
            QJsonObject object;
            object[QStringLiteral("path")] = PrintableText(report.path);
            object[QStringLiteral("catalogue_path")] = PrintableText(report.windowsPath);
            object[QStringLiteral("exists")] = report.exists;
            object[QStringLiteral("state")] = StateText(report.state);
            QJsonArray rows;
            for (const QJsonObject &row : report.rows)
                rows << row;
            object[QStringLiteral("rows")] = rows;
            if (!report.error.isEmpty())
                object[QStringLiteral("error")] = PrintableText(report.error);
            array << object;
        }
        // The whole array is written as one compact line, followed by a newline.
        std::fputs((QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n').constData(), out);
        return;
    }
    for (const FileInfoReport &report : reports) {
        static const QMap<FileInfoReport::State, QString> said = {
            {FileInfoReport::State::Catalogued, QStringLiteral("catalogued")},
            {FileInfoReport::State::Changed,
             QStringLiteral("changed since it was catalogued; the next visit of its folder replaces the row")},
            {FileInfoReport::State::Gone, QStringLiteral("gone; the next visit of its folder removes the row")},
            {FileInfoReport::State::NotCatalogued, QStringLiteral("not catalogued")},
            {FileInfoReport::State::Outside, QStringLiteral("not catalogued: on no drive of the drive table")},
            {FileInfoReport::State::Unreadable, QStringLiteral("the catalogue could not be asked")},
        };
        // The static map is built on the first call. A state missing from it would give an empty
        // text after the colon.
        QString text = PrintableText(report.path) + QStringLiteral(": ") + said.value(report.state);
        // Gone already says the file is missing, so the note is added for every other state that
        // has no file.
        if (!report.exists && report.state != FileInfoReport::State::Gone)
            text += QStringLiteral(" (no such file)");
        text += u'\n';
        if (!report.windowsPath.isEmpty())
            text += QStringLiteral("  catalogue path: ") + PrintableText(report.windowsPath) + u'\n';
        if (!report.error.isEmpty())
            text += QStringLiteral("  error: ") + PrintableText(report.error) + u'\n';
        for (const QJsonObject &row : report.rows) {
            text += QStringLiteral("  row:\n");
            // Fields are printed in kShownColumns order, not in the JSON object's own key order.
            for (const QStringView column : kShownColumns) {
                const QString key = column.toString().toLower();
                text += QStringLiteral("    ") + key + QStringLiteral(": ") + plainValue(row.value(key)) + u'\n';
            }
        }
        std::fputs(text.toLocal8Bit().constData(), out);
    }
}

int RunInfo(const Env &env, const QStringList &paths, bool json)
{
    // A question from the command line gets one line, not the start-up's box.
    class NoBoxes final : public IMessageBoxes {
    public:
        // Every message box raised while pellix.ini is read gets its style's default answer, so
        // nothing waits for a click.
        int show(const MessageBoxRequest &request) override { return DefaultAnswer(request.style); }
    } quiet;
    HostSettings host;
    const QString hostIni = QDir::cleanPath(env.hostFile(QStringLiteral("pellix.ini")));
    const HostIniRead read = ReadpellixINI(hostIni, host, quiet);
    if (read != HostIniRead::Ok) {
        std::fprintf(stderr, "vantor: %s %s: the catalogue is named there; install Pellix there, or give --home DIR, a "
                             "folder inside the Pellix installation\n",
                     read == HostIniRead::NotFound ? "no pellix.ini at" : "cannot read", qPrintable(hostIni));
        return 1;
    }
    const Result<QList<FileInfoReport>> reports = ReadFileInfo(env, host, paths);
    if (!reports) {
        std::fprintf(stderr, "vantor: cannot open the catalogue: %s\n", qPrintable(reports.error()));
        return 1;
    }
    PrintFileInfo(*reports, json, stdout);
    // The exit is 0 only when every path is Catalogued. Any other state, even Outside, gives 1,
    // matching the --info line of the exit status table.
    const bool all = std::all_of(reports->cbegin(), reports->cend(), [](const FileInfoReport &report) {
        return report.state == FileInfoReport::State::Catalogued;
    });
    return all ? 0 : 1;
}

}  // namespace vantor

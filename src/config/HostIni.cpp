/*
 * Reads the host's settings file into HostSettings and builds the two critical messages shown when
 * that file is missing or cannot be opened. ReadpellixINI resets part of the settings, checks the
 * file, then tests each line against every key pattern. A key repeated later in the file therefore
 * overrides earlier ones, except the other-database list, which grows. CacheThumbsValue turns one
 * value into a flag for callers that read the "Cache Thumbs" lines themselves.
 */
#include "config/HostIni.h"

#include "config/HostSettings.h"
#include "config/IniText.h"
#include "config/Support.h"
#include "platform/MessageBoxes.h"
#include "platform/VbText.h"

#include <cmath>

namespace vantor {

namespace {

const QString kParagraphBreak = QStringLiteral("\r\n\r\n");
const QString kDefaultUser = QStringLiteral("pellix");
const QString kDefaultPassword = QStringLiteral("wxqz");

// Matches the whole line. The text before '*' must begin the line, so "Thumbnail Spec -*" does not
// take a "Thumbnail Spec Type - ..." line.
bool matches(const QString &line, const char16_t *pattern)
{
    return LikeMatch(line, QStringView(pattern));
}

// Blank values add nothing. The first value fills the empty element the list starts with, and each
// later one adds an element: values "A" and "B" give two elements, each as WithBackslash returns
// it.
void addOtherDatabase(HostSettings &host, const QString &value)
{
    if (value.trimmed().isEmpty())
        return;
    if (!host.OtherDatabases.last().isEmpty())
        host.OtherDatabases.append(QString());
    host.OtherDatabases.last() = WithBackslash(value);
}

}  // namespace

QString HostIniNotFoundMessage()
{
    return QStringLiteral("pellix.ini not found") + kParagraphBreak + SupportIfPersistsLine() + kParagraphBreak
        + QStringLiteral("Possible cause - Pellix first run setup not completed or Vantor not installed / located "
                         "it correct location (must be installed in subfolder of Pellix install), or Pellix "
                         "UnInstalled / Not Installed");
}

QString HostIniUnreadableMessage()
{
    return QStringLiteral("Unable to Read pellix.ini") + kParagraphBreak + SupportIfPersistsLine() + kParagraphBreak
        + QStringLiteral("Possible cause - Vantor not installed / located it correct location (must be installed "
                         "in subfolder of Pellix install), or Pellix UnInstalled / Not Installed");
}

void ShowHostIniMessage(IMessageBoxes &boxes, HostIniRead result)
{
    // Ok, or any other value, shows no box.
    if (result == HostIniRead::NotFound)
        boxes.show(HostIniNotFoundMessage(), mb::Critical, QStringLiteral("Vantor"));
    else if (result == HostIniRead::Unreadable)
        boxes.show(HostIniUnreadableMessage(), mb::Critical, QStringLiteral("Vantor"));
}

HostIniRead ReadpellixINI(const QString &path, HostSettings &host, IMessageBoxes &boxes)
{
    host.DatabaseEngine.clear();
    host.DatabaseServer.clear();
    host.OtherDatabases = QStringList{QString()};
    host.DatabaseUser = kDefaultUser;
    host.DatabasePassword = kDefaultPassword;

    if (!IniFileExists(path)) {
        ShowHostIniMessage(boxes, HostIniRead::NotFound);
        return HostIniRead::NotFound;
    }
    IniLineReader reader(path);
    if (!reader.open()) {
        ShowHostIniMessage(boxes, HostIniRead::Unreadable);
        return HostIniRead::Unreadable;
    }
    QString line;
    while (reader.next(line)) {
        if (matches(line, u"Database Engine -*"))
            host.DatabaseEngine = ValueAfterDash(line);
        if (matches(line, u"Database Server -*"))
            host.DatabaseServer = ValueAfterDash(line);
        if (matches(line, u"Database Path -*"))
            host.DatabasePath = ValueAfterDash(line);
        if (matches(line, u"Thumbnail Spec -*"))
            host.ThumbnailSpec = ValueAfterDash(line);
        if (matches(line, u"Thumbnail Spec Type -*"))
            host.ThumbnailSpecType = ValueAfterDash(line);
        if (matches(line, u"Other Databases -*"))
            addOtherDatabase(host, ValueAfterDash(line));
        if (matches(line, u"Database User -*"))
            host.DatabaseUser = ValueAfterDash(line);
        if (matches(line, u"Database Password -*"))
            host.DatabasePassword = ValueAfterDash(line);
    }
    // A single listed database, or none, means the current one: rotation and the chooser then
    // always have at least the catalogue in use.
    if (host.otherDatabasesUpperBound() == 0)
        host.OtherDatabases[0] = host.DatabasePath;
    // Set only after a successful read; the early returns leave it as it was.
    host.LikeWildcard = QStringLiteral("%");
    return HostIniRead::Ok;
}

bool CacheThumbsValue(const QString &value)
{
    const QString text = value.trimmed();
    if (text.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    return isNumber && std::isfinite(number) && number != 0.0;
}

}  // namespace vantor

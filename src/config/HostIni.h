#pragma once
// Reading the host's settings file pellix.ini (in the parent of the program folder; the scanner
// never writes it): the catalogue to use, the other catalogues, the thumbnail naming rule and
// the login of a server catalogue. The login is kept only in HostSettings: no message, log line
// or status ever shows it.
#include <QString>

namespace vantor {

struct HostSettings;
class IMessageBoxes;

enum class HostIniRead { Ok, NotFound, Unreadable };

// The two messages of a missing and of an unreadable pellix.ini (three paragraphs each).
QString HostIniNotFoundMessage();
QString HostIniUnreadableMessage();

// Shows the message that fits `result` (critical icon, title "Vantor"); nothing for Ok.
void ShowHostIniMessage(IMessageBoxes &boxes, HostIniRead result);

// Fills `host` from the file at `path`. Engine and server are emptied, OtherDatabases reset to
// one empty element and the login reset to its defaults before anything is read; the other
// values keep what they held when their line is missing. A missing or unreadable file shows
// its message and returns NotFound or Unreadable, leaving `host` as that reset left it.
HostIniRead ReadpellixINI(const QString &path, HostSettings &host, IMessageBoxes &boxes);

// A "Cache Thumbs" value as a Boolean: "True" or "False" in any letter case, or a number
// (non-zero is true). Any other text (a word, an empty value) is false: the disc scan then
// stores no thumbnails of that size, which costs nothing if the host wanted them.
bool CacheThumbsValue(const QString &value);

}  // namespace vantor

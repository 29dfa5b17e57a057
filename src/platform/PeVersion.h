#pragma once
// The version resource of a Windows executable (the host's pellix.exe): the fixed file
// information (VS_FIXEDFILEINFO) found through the PE headers and the resource directory.
// Every offset and length taken from the file is checked against the file before it is used,
// so a damaged or hostile file gives one of the three failures below, never a wild read.
#include <QString>
#include <optional>

namespace vantor {

class IMessageBoxes;

// The thirteen 32-bit values of the fixed file information, in the file's order.
struct FixedFileInfo {
    quint32 signature = 0;
    quint32 strucVersion = 0;
    quint32 fileVersionMS = 0;
    quint32 fileVersionLS = 0;
    quint32 productVersionMS = 0;
    quint32 productVersionLS = 0;
    quint32 fileFlagsMask = 0;
    quint32 fileFlags = 0;
    quint32 fileOS = 0;
    quint32 fileType = 0;
    quint32 fileSubtype = 0;
    quint32 fileDateMS = 0;
    quint32 fileDateLS = 0;
};

// The version of a file as the scanner shows and compares it; all empty when it has none.
struct FileVersionRecord {
    QString StructVersion;   // "1.0": high word, point, low word
    QString FileVersion;     // "4.0.0.15"
    QString ProductVersion;  // "4.0.0.15"
    QString FileFlags;       // names of the set flags separated by blanks ("Debug PreRel")
    QString FileOS;          // "NT-Win32", ... or "Unknown"
    QString FileType;        // "App", "DLL", ... or "Unknown"
    QString FileSubtype;     // for drivers only ("Printer drv", ...); "" otherwise
};

enum class VersionInfoError {
    None,
    NoVersionInfo,   // missing or unreadable file, not an executable, no version resource
    CannotRead,      // a version resource whose data lies outside the file
    NoFixedInfo,     // a version resource without valid fixed file information
};

// The fixed file information of the file at the host path `path`; nullopt and `error` when
// there is none.
std::optional<FixedFileInfo> ReadFixedFileInfo(const QString &path, VersionInfoError *error = nullptr);

// The seven texts of a fixed file information.
FileVersionRecord DescribeFixedFileInfo(const FixedFileInfo &info);

// Reads the version of the file at the host path `path`. When it has none, shows "No version
// information available", "Error getting version information" or "Error getting fixed file
// version information" (OK button, the application's title) and returns an empty record.
FileVersionRecord ReadFileVersion(const QString &path, IMessageBoxes &boxes);

}  // namespace vantor

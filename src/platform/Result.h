#pragma once
// The outcome of an operation that can fail: its value, or the reason it failed. Failures are
// values, not exceptions: the worker that logs or shows them gets the reason in the same text
// the lower layer had, so a log line can say why ("Unable to count ...: disk I/O error").
//
//     Result<qint64> counted = catalogue.countFolderRows(...);
//     if (!counted) log(... + counted.error());
//     use(*counted);
//
// A success never carries a reason; a failure always carries one (a failure built from an empty
// text says "Unknown error", so no caller logs an empty cause). A failure also carries its kind,
// set once where the failure is classed (the errno, the engine's error), so that a caller decides
// by the kind what to do (wait for a lock, try again later, give up on the row) without looking
// anywhere else. `Status` is the result of an operation that returns nothing.
#include <QString>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace vantor {

// What kind of failure it was.
enum class FailureKind {
    Other,         // none of those below
    Refused,       // the catalogue refused the statement itself (a constraint, a bad value)
    Locked,        // the catalogue is locked by another program, or a lock wait timed out
    Unreachable,   // the catalogue's connection is closed or lost, its server or file out of reach
    DiskFull,      // no space left (ENOSPC, EDQUOT, the engine's "disk full")
    NotFound,      // no such file or folder (ENOENT, ENOTDIR)
    Denied,        // no permission (EACCES, EPERM)
    Io,            // the device failed to read or write (EIO and the like)
    Damaged,       // the content cannot be understood (a picture that does not decode)
    Changed,       // the file changed, vanished or was replaced while it was read
    Stopped,       // the work was called off before it was done
};

// The reason of a failure, on its way into a Result of any type: `return Failure(why);`.
struct Failure {
    explicit Failure(QString why, FailureKind kind = FailureKind::Other)
        : reason(why.isEmpty() ? QStringLiteral("Unknown error") : std::move(why)), kind(kind)
    {
    }
    QString reason;
    FailureKind kind;
};

// The text of an errno value ("Permission denied"): the one place errno becomes words.
inline QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The kind of an errno value.
inline FailureKind ErrnoKind(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FailureKind::NotFound;
    case EACCES:
    case EPERM:
        return FailureKind::Denied;
    case ENOSPC:
    case EDQUOT:
        return FailureKind::DiskFull;
    case EIO:
    case ENXIO:
    case ESTALE:
        return FailureKind::Io;
    default:
        return FailureKind::Other;
    }
}

// A failure whose reason is an errno value; `context` (a path, an action) goes before it.
inline Failure FailureFromErrno(int error, const QString &context = QString())
{
    return Failure(context.isEmpty() ? ErrnoText(error) : context + QStringLiteral(": ") + ErrnoText(error),
                   ErrnoKind(error));
}

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(std::move(failure.reason)), m_kind(failure.kind) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // The reason of a failure; "" on success.
    const QString &error() const { return m_error; }
    // The kind of a failure; Other on success.
    FailureKind kind() const { return m_kind; }
    // The failure again, to hand on as the caller's own: `return Failure(r.failure())`.
    Failure failure() const { return Failure(m_error, m_kind); }

    // The value; only of a success.
    T &value() { return *m_value; }
    const T &value() const { return *m_value; }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }
    // The value, or `fallback` when the operation failed.
    T value_or(T fallback) const { return ok() ? *m_value : std::move(fallback); }

    // A success holding `value`; a failure equals no value.
    friend bool operator==(const Result &r, const T &value) { return r.ok() && *r.m_value == value; }

private:
    std::optional<T> m_value;
    QString m_error;
    FailureKind m_kind = FailureKind::Other;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;   // success
    Result(Failure failure) : m_ok(false), m_error(std::move(failure.reason)), m_kind(failure.kind) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString &error() const { return m_error; }
    FailureKind kind() const { return m_kind; }
    Failure failure() const { return Failure(m_error, m_kind); }

private:
    bool m_ok = true;
    QString m_error;
    FailureKind m_kind = FailureKind::Other;
};

using Status = Result<void>;

}  // namespace vantor

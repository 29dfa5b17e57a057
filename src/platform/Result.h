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
// text says "Unknown error", so no caller logs an empty cause). `Status` is the result of an
// operation that returns nothing.
#include <QString>

#include <cstring>
#include <optional>
#include <utility>

namespace vantor {

// The reason of a failure, on its way into a Result of any type: `return Failure(why);`.
struct Failure {
    explicit Failure(QString why) : reason(why.isEmpty() ? QStringLiteral("Unknown error") : std::move(why)) {}
    QString reason;
};

// The text of an errno value ("Permission denied"): the one place errno becomes words.
inline QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A failure whose reason is an errno value.
inline Failure FailureFromErrno(int error)
{
    return Failure(ErrnoText(error));
}

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_error(std::move(failure.reason)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // The reason of a failure; "" on success.
    const QString &error() const { return m_error; }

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
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;   // success
    Result(Failure failure) : m_ok(false), m_error(std::move(failure.reason)) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString &error() const { return m_error; }

private:
    bool m_ok = true;
    QString m_error;
};

using Status = Result<void>;

}  // namespace vantor

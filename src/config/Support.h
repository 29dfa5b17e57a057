#pragma once
// The maker's support address and the support lines that close every message asking the user
// to report a fault. One place, so every message quotes the same address.
#include <QString>

namespace vantor {

inline QString SupportEmail() { return QStringLiteral("support@quillon.example"); }

// "Please email <address> for assistance."
inline QString SupportPleaseEmailLine()
{
    return QStringLiteral("Please email ") + SupportEmail() + QStringLiteral(" for assistance.");
}

// "If this error persists, please email <address> for assistance."
inline QString SupportIfPersistsLine()
{
    return QStringLiteral("If this error persists, please email ") + SupportEmail() + QStringLiteral(" for assistance.");
}

inline QString SupportNoteErrorLine()
{
    return QStringLiteral("Be sure to note the error message and steps leading to this error.");
}

}  // namespace vantor

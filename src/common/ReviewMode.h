#pragma once

#include <QString>

// The reserved account that lets a reviewer try the program without a
// subscription: it talks to a fixed test relay on this machine.
namespace ReviewMode {

inline const QString userName = QStringLiteral("brask6mole");
inline const QString domain = QStringLiteral("review.quillon.example.net");
// User default set while the review account is in use.
inline const QString defaultsKey = QStringLiteral("AppleTestUser");

inline bool isReviewUserName(const QString &name)
{
    return name.compare(userName, Qt::CaseInsensitive) == 0;
}

} // namespace ReviewMode

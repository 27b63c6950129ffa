#pragma once

#include <QString>

// Names of the notifications the screens and the delegate exchange.
namespace Notifications {

inline const QString incomingMail = QStringLiteral("incomingMail");
inline const QString enteringBackground = QStringLiteral("enteringBackground");
inline const QString accountCreated = QStringLiteral("accountCreated");
inline const QString connectionTypeUpdated = QStringLiteral("connectionTypeUpdated");
inline const QString contextDidSave = QStringLiteral("contextDidSave");

} // namespace Notifications

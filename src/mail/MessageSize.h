#pragma once

#include <QLocale>
#include <QString>

#include <algorithm>

// A size in bytes as the mail screens say it: "812 bytes", "2.4 MB", "41 MB",
// in units of 1024 as the size limits count (a limit of 50 kB is 51,200 bytes).
namespace MessageSize {

QString text(qint64 bytes, const QLocale &locale = QLocale());

} // namespace MessageSize

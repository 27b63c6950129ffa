#pragma once

#include <QLocale>
#include <QString>

// The medium time style of the status logs: the locale's time with seconds
// and without a zone, for QTime::toString.
QString mediumTimeFormat(const QLocale &locale = QLocale());

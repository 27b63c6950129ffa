#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The two ways the application writes a message's date, one for every list
// (folder contents, search results) and one for every message header (the
// message page, a big-mail summary), so a date reads the same wherever it
// shows. Both are in the device's time zone and the locale's own order.
namespace MailDates {

// A row's date, without time: "Today" or "Yesterday" for those days, else the
// medium date ("Dec 13, 2026"). Empty for an invalid date.
QString listDate(const QDateTime &date, const QDate &today = QDate::currentDate(), const QLocale &locale = QLocale());

// A header's date: the medium date and the short time ("Dec 13, 2026, 9:30 AM").
// Empty for an invalid date.
QString headerDate(const QDateTime &date, const QLocale &locale = QLocale());

} // namespace MailDates

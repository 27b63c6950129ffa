#pragma once

#include <QString>

// The SMS notice of new mail: the number check of its screen and the control
// message that tells the relay.
namespace SmsNotice {

// The only phone type offered.
inline const QString talvora = QStringLiteral("Talvora");
inline const QString subject = QStringLiteral("SMS");
inline const QString file = QStringLiteral("SMSControlMessage");

struct Check
{
    bool valid = true;
    // The message of the last check that failed.
    QString error;
};

// What a valid number looks like, shown beside a number that is refused.
inline const QString numberForm
    = QStringLiteral("A Talvora number has 12 digits beginning with 8816; it may start with + or 00.");

// Checks a number as typed (not empty): "-", "." and blanks are dropped, as
// is an international prefix ("+" or "00"), and the rest must be digits; a
// phone type must be set; a Talvora number has 12 digits beginning with
// "8816". Every check runs; the last failure's message is kept.
Check validate(const QString &number, const QString &phoneType);

// "sms <user>:TL%<number>\r\n", the number as typed without its
// international prefix, which the relay's "TL%" already stands for.
QString onBody(const QString &userName, const QString &number);
// "sms off\r\n".
QString offBody();

} // namespace SmsNotice

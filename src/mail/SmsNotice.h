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

// Checks a number as typed (not empty): "-", "." and blanks are dropped, the
// rest must be digits; a phone type must be set; a Talvora number has 12
// digits beginning with "8816". Every check runs; the last failure's message
// is kept.
Check validate(const QString &number, const QString &phoneType);

// "sms <user>:TL%<number as typed>\r\n".
QString onBody(const QString &userName, const QString &number);
// "sms off\r\n".
QString offBody();

} // namespace SmsNotice

#include "SmsNotice.h"

#include <algorithm>

namespace SmsNotice {

Check validate(const QString &number, const QString &phoneType)
{
    QString digits = number;
    digits.remove(u'-').remove(u'.').remove(u' ');
    Check check;
    const auto fail = [&check](const QString &why) {
        check.valid = false;
        check.error = why;
    };
    const bool onlyDigits
        = !digits.isEmpty() && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!onlyDigits)
        fail(QStringLiteral("This is not a valid phone number"));
    if (phoneType.isEmpty())
        fail(QStringLiteral("Phone type not set"));
    if (phoneType == talvora && (digits.size() != 12 || !digits.startsWith(QLatin1String("8816"))))
        fail(QStringLiteral("You have entered an invalid Talvora phone number"));
    return check;
}

QString onBody(const QString &userName, const QString &number)
{
    return QStringLiteral("sms %1:TL%%2\r\n").arg(userName, number);
}

QString offBody()
{
    return QStringLiteral("sms off\r\n");
}

} // namespace SmsNotice

/*
 * Checks a typed SMS number and builds the relay's on and off control lines; the check and the on
 * line strip an international prefix through the same helper.
 */
#include "SmsNotice.h"

#include <algorithm>

namespace SmsNotice {

namespace {

// "+8816…" and "0088 16…" are how numbers are written abroad; the prefix
// is not part of the number.
QString withoutInternationalPrefix(const QString &number)
{
    // Trimming first lets a prefix behind leading blanks still be found.
    const QString trimmed = number.trimmed();
    if (trimmed.startsWith(u'+'))
        return trimmed.mid(1);
    if (trimmed.startsWith(QLatin1String("00")))
        return trimmed.mid(2);
    return trimmed;
}

} // namespace

Check validate(const QString &number, const QString &phoneType)
{
    QString digits = withoutInternationalPrefix(number);
    // Only this checked copy loses its separators; onBody sends the number with them, as typed.
    digits.remove(u'-').remove(u'.').remove(u' ');
    Check check;
    // A failure does not stop the later checks, so a later message replaces an earlier one: "+44
    // abc" with no phone type reports "Phone type not set".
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
    // The first % stays literal and %2 takes the number: "+8816 1234" gives "sms ann:TL%8816
    // 1234\r\n".
    return QStringLiteral("sms %1:TL%%2\r\n").arg(userName, withoutInternationalPrefix(number));
}

QString offBody()
{
    return QStringLiteral("sms off\r\n");
}

} // namespace SmsNotice

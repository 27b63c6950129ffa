/*
 * Checks each edit of a degrees-minutes-seconds field before the field applies it. verify()
 * applies the edit to a copy of the text, tidy() removes stray blanks and separators, and read()
 * splits the result into up to three numbers. verify() then caps degrees at the maximum and
 * minutes or seconds at 59. It answers either permission to apply the edit or the text to show
 * instead. The only state is the decimal separator fixed at construction.
 */
#include "weather/CoordinateEntry.h"

#include "weather/CFormat.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The leading number of a text, 0 when it has none, as a phone's text fields read it.
double leadingNumber(const QString &text)
{
    // strtod stops at the first character it cannot use, so "12abc" reads 12 and "" reads 0.
    // Infinity and NaN are also read as 0.
    const QByteArray latin = text.trimmed().toLatin1();
    const double value = std::strtod(latin.constData(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

int whole(double value)
{
    // Clamping first keeps the double-to-int conversion inside int's range, where the conversion
    // is defined.
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

} // namespace

CoordinateEntry::CoordinateEntry(QChar decimalSeparator)
    : m_separator(decimalSeparator)
{
}

bool CoordinateEntry::isAllowed(const QString &characters) const
{
    // An empty replacement (a deletion) passes, because all_of is true over no characters.
    return std::all_of(characters.begin(), characters.end(), [this](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u' ' || c == m_separator;
    });
}

QString CoordinateEntry::tidy(QString text, bool &changed) const
{
    const QString doubled = QString(2, m_separator);
    const QString separatorBlank = QString(m_separator) + u' ';
    // A single pass of replace() can leave new pairs behind: ",,," becomes ",,". So the loop
    // repeats until a pass changes nothing.
    for (bool again = true; again;) {
        const QString before = text;
        text.replace(doubled, QString(m_separator));
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
        text.replace(separatorBlank, QString(m_separator));
        again = text != before;
        changed = changed || again;
    }
    const qsizetype lastBlank = text.lastIndexOf(u' ');
    const qsizetype firstSeparator = text.indexOf(m_separator);
    // A blank after a decimal part starts a part that cannot exist, so it is dropped: "12,5 3"
    // becomes "12,53". A blank followed directly by a separator gets a 0 between them: "12 ,5"
    // becomes "12 0,5".
    if (lastBlank >= 0 && firstSeparator >= 0 && lastBlank > firstSeparator) {
        text.remove(lastBlank, 1);
        changed = true;
    } else if (lastBlank >= 0 && lastBlank + 1 < text.size() && text.at(lastBlank + 1) == m_separator) {
        text.insert(lastBlank + 1, u'0');
        changed = true;
    }
    return text;
}

float CoordinateEntry::read(const QString &text, float &degrees, float &minutes, float &seconds, int &parts) const
{
    // The separator becomes "." so that strtod can read the decimal part. Example: "45 30,5" gives
    // parts 2, degrees 45 and minutes 30.5. With three or more pieces, minutes are cut to a whole
    // number and pieces after the third are ignored.
    QString plain = text;
    plain.replace(m_separator, u'.');
    const QStringList pieces = plain.split(u' ');
    parts = int(pieces.size());
    degrees = float(leadingNumber(pieces.value(0)));
    minutes = 0.0f;
    seconds = 0.0f;
    if (parts == 2)
        minutes = float(leadingNumber(pieces.value(1)));
    else if (parts >= 3) {
        minutes = float(whole(leadingNumber(pieces.value(1))));
        seconds = float(leadingNumber(pieces.value(2)));
    }
    return degrees;
}

CoordinateEntry::Verdict CoordinateEntry::verify(const Edit &edit, int maximum, float lastValue) const
{
    // A refused first entry answers refusedValue; a refused later edit answers the field's last
    // value.
    if (!isAllowed(edit.replacement))
        return {edit.text.isEmpty() ? refusedValue : lastValue, false, std::nullopt};

    // The range is clamped into the old text, so a stale start or length cannot index outside it.
    const qsizetype start = std::clamp<qsizetype>(edit.start, 0, edit.text.size());
    const qsizetype length = std::clamp<qsizetype>(edit.length, 0, edit.text.size() - start);
    QString text = edit.text;
    text.replace(start, length, edit.replacement);

    float g = 0, n = 0, s = 0;
    int parts = 0;
    // A first entry is taken as it is (a lone separator reads 0) but still goes
    // through the limits below, so a pasted "95" cannot stand as a latitude.
    if (!edit.text.isEmpty() && text.startsWith(m_separator)) {
        // Example: ",5" becomes "0,5" and reads as 0.5. This path returns before tidy() and the
        // limit checks.
        text.prepend(u'0');
        read(text, g, n, s, parts);
        const float value = parts == 1 ? g : parts == 2 ? g + n / 60.0f : g + n / 60.0f + s / 3600.0f;
        return {value, false, text};
    }

    bool changed = false;
    text = tidy(text, changed);
    read(text, g, n, s, parts);

    bool atLimit = false;
    // With maximum 90, "95" becomes "90", and "90 15" becomes "90 00". The "%.0i" format prints
    // the maximum's digits unless the maximum is 0.
    if (std::fabs(g) > float(maximum)) {
        text = cFormat("%i", maximum);
        g = float(maximum);
        n = s = 0;
        changed = atLimit = true;
    } else if (whole(g) == maximum && (n > 0 || s > 0)) {
        text = n > 0 ? cFormat("%.0i 00", maximum) : cFormat("%.0i 00 00", maximum);
        n = s = 0;
        changed = atLimit = true;
    }
    if (std::fabs(n) >= 60) {
        if (atLimit)
            text = cFormat("%.0i 00", maximum), n = 0;
        else {
            // Minutes of 60 or more become 59, and seconds are kept to three decimals: "45 75"
            // becomes "45 59". "%.0i" writes no digits for 0 degrees.
            text = parts >= 3 ? cFormat("%.0i 59 %.03f", whole(g), double(s)) : cFormat("%.0i 59", whole(g));
            n = 59;
        }
        changed = true;
    }
    if (s >= 60) {
        if (atLimit)
            text = cFormat("%i 00 00", maximum), n = s = 0;
        else {
            // Example: "45 30 70" becomes "45 30 59".
            text = cFormat("%.0i %.0i 59", whole(g), whole(n));
            s = 59;
        }
        changed = true;
    }

    // Example: "45 30" gives 45 + 30/60 = 45.5. "45 30 36" gives 45.51.
    float value = g;
    if (parts == 2)
        value = g + n / 60.0f;
    else if (parts >= 3)
        value = g + n / 60.0f + s / 3600.0f;
    if (changed)
        return {value, false, text, atLimit};
    return {value, true, std::nullopt};
}

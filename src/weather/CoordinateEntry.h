#pragma once

#include <QChar>
#include <QString>

#include <optional>

// Checks and reads what a person types into a coordinate field: degrees,
// minutes and seconds separated by single blanks, with the locale's decimal
// separator, never above the given maximum (90 for a latitude, 180 for a
// longitude) and never 60 minutes or seconds. Text that breaks a rule is
// rewritten at once so the person sees the corrected position.
class CoordinateEntry
{
public:
    // The value of a field whose first entry was refused.
    static constexpr float refusedValue = -9999.0f;

    struct Edit
    {
        QString text;        // the field's text before the edit
        int start = 0;       // the replaced range of it
        int length = 0;
        QString replacement; // the characters typed or pasted (empty: a deletion)
    };

    struct Verdict
    {
        float value = 0.0f;
        // Whether the field should apply the edit as typed.
        bool shouldChange = false;
        // The text the field must show instead, when the entry was corrected.
        std::optional<QString> rewritten;
        // The entry was above the maximum and now reads the maximum.
        bool aboveMaximum = false;
    };

    explicit CoordinateEntry(QChar decimalSeparator);

    // value: the field's last value, answered again when the edit is refused.
    Verdict verify(const Edit &edit, int maximum, float lastValue) const;

private:
    bool isAllowed(const QString &characters) const;
    QString tidy(QString text, bool &changed) const;
    float read(const QString &text, float &degrees, float &minutes, float &seconds, int &parts) const;

    QChar m_separator;
};

/*
 * Wraps a CoordinateEntry checker built with the locale's decimal separator, or a full stop when
 * the locale gives none. Each check's verdict is copied back into the caller's change and flags,
 * and the value is kept for theValue().
 */
#include "screens/weather/myLocationTextField.h"

#include <QLocale>

myLocationTextField::myLocationTextField(QWidget *parent)
    : TextField(parent)
    , m_entry(QLocale().decimalPoint().isEmpty() ? QChar(u'.') : QLocale().decimalPoint().front())
{
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

float myLocationTextField::verifyValue(Change &change, int maximum, bool &shouldChange, bool *aboveMaximum)
{
    const CoordinateEntry::Verdict verdict =
        m_entry.verify({change.currentText, change.start, change.length, change.replacement}, maximum, m_value);
    m_value = verdict.value;
    shouldChange = verdict.shouldChange;
    if (aboveMaximum)
        *aboveMaximum = verdict.aboveMaximum;
    // A correction overrides a refusal, so the rewritten text is what the field shows.
    if (verdict.rewritten) {
        change.proposedText = *verdict.rewritten;
        shouldChange = true;
    }
    return m_value;
}

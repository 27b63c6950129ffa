#pragma once

#include "ui/TextField.h"
#include "weather/CoordinateEntry.h"

// A field for the magnitude of a latitude or longitude, typed in any of the
// position formats. Its owner routes each edit through verifyValue(), which
// refuses characters other than digits, blank and the locale's decimal
// separator and corrects the text at once when it breaks a limit.
class myLocationTextField : public TextField
{
    Q_OBJECT

public:
    explicit myLocationTextField(QWidget *parent = nullptr);

    // The field's value after the edit (also kept as theValue()); shouldChange
    // tells whether the field should apply the edit as typed. When the entry was
    // corrected, the change's proposed text is replaced by the corrected text and
    // shouldChange is true, so the field shows the correction.
    // aboveMaximum, when given, tells whether the entry was set to the maximum.
    float verifyValue(Change &change, int maximum, bool &shouldChange, bool *aboveMaximum = nullptr);
    float theValue() const { return m_value; }
    void setTheValue(float value) { m_value = value; }

private:
    CoordinateEntry m_entry;
    float m_value = 0.0f;
};

#pragma once

#include <QSlider>

// A slider that moves in fractions of the unit it stands for (a quality in
// percent moved in tenths), so that its position can fall between whole
// units. value() counts the fractions; what a screen reader hears, and sets,
// is the value in the unit itself, to whole units as the screen shows it,
// never the count of fractions behind it.
class ScaledSlider : public QSlider
{
    Q_OBJECT

public:
    // stepsPerUnit fractions make one unit; the range is given in units.
    ScaledSlider(int stepsPerUnit, int minimum, int maximum, QWidget *parent = nullptr);

    int stepsPerUnit() const { return m_stepsPerUnit; }
    double unitValue() const { return double(value()) / m_stepsPerUnit; }
    void setUnitValue(double value);

private:
    const int m_stepsPerUnit;
};

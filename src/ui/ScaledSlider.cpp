/*
 * Turns a horizontal QSlider that counts fractions of a unit into one that a screen reader meets
 * in whole units. value(), the range and the steps all stay in fraction counts. The constructor
 * installs an accessibility factory once per process. For a ScaledSlider, that factory builds an
 * interface that reads unitValue() and turns any value it is given back into a fraction count
 * through stepsPerUnit().
 */
#include "ui/ScaledSlider.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <cmath>

namespace {

// The slider as a screen reader meets it: in its own unit.
class ScaledSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ScaledSliderAccessible(ScaledSlider *slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Exposing the value interface is what lets assistive technology read, set and bound a
        // number, not only the slider's text.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        // Rounded to whole units: with 10 steps per unit, a value() of 874 is 87.4 and is
        // announced as "87".
        if (t == QAccessible::Value)
            return QString::number(std::lround(slider()->unitValue()));
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return slider()->unitValue(); }
    // Moved as a drag moves it, so the screen hears of the change.
    void setCurrentValue(const QVariant &value) override
    {
        // A unit value becomes a fraction count: 55.5 at 10 steps per unit sets position 555. The
        // move action is triggered afterwards.
        slider()->setSliderPosition(int(std::lround(value.toDouble() * slider()->stepsPerUnit())));
        slider()->triggerAction(QAbstractSlider::SliderMove);
    }
    // The bounds divide the fraction range back into units: 0..1000 at 10 steps per unit reports
    // 0..100, and the smallest step is 0.1.
    QVariant maximumValue() const override { return double(slider()->maximum()) / slider()->stepsPerUnit(); }
    QVariant minimumValue() const override { return double(slider()->minimum()) / slider()->stepsPerUnit(); }
    QVariant minimumStepSize() const override { return 1.0 / slider()->stepsPerUnit(); }

private:
    // The static cast holds because makeScaledSliderAccessible builds this interface only from a
    // ScaledSlider.
    ScaledSlider *slider() const { return static_cast<ScaledSlider *>(widget()); }
};

QAccessibleInterface *makeScaledSliderAccessible(const QString & /*className*/, QObject *object)
{
    // Any object that is not a ScaledSlider gets nullptr, which leaves Qt to its other factories
    // and its default interfaces.
    if (auto *slider = qobject_cast<ScaledSlider *>(object))
        return new ScaledSliderAccessible(slider);
    return nullptr;
}

} // namespace

ScaledSlider::ScaledSlider(int stepsPerUnit, int minimum, int maximum, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
    , m_stepsPerUnit(std::max(1, stepsPerUnit))
{
    // The function-local static runs the installer once, when the first ScaledSlider is built, so
    // later instances do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(makeScaledSliderAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // The range is given in units and stored in fractions: 0..100 at 10 steps per unit becomes
    // 0..1000. A stepsPerUnit below 1 was raised to 1 above, so unitValue() never divides by zero.
    setRange(minimum * m_stepsPerUnit, maximum * m_stepsPerUnit);
    // A key moves a whole unit, a page ten.
    setSingleStep(m_stepsPerUnit);
    setPageStep(10 * m_stepsPerUnit);
}

void ScaledSlider::setUnitValue(double value)
{
    // Rounds to the nearest fraction: 42.46 at 10 steps per unit is 424.6, which becomes 425.
    setValue(int(std::lround(value * m_stepsPerUnit)));
}

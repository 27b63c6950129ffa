#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class SegmentedControl;
class UserDefaults;
class myLocationTextField;

// The latitude and longitude of a position as a person types them: each a
// magnitude in the chosen position format with its N/S or E/W selector, and
// a "Space" button for the blank between degrees, minutes and seconds that
// never takes the focus from the field being typed in. The station editor and
// the position screen both use it. A value typed above its bound is set to
// the bound at once, and a line under the fields says so.
class PositionFields : public QWidget
{
    Q_OBJECT

public:
    enum class Axis { Latitude, Longitude };

    explicit PositionFields(const UserDefaults &defaults, QWidget *parent = nullptr);

    myLocationTextField *field(Axis axis) const { return axis == Axis::Latitude ? m_latitudeField : m_longitudeField; }
    SegmentedControl *selector(Axis axis) const
    {
        return axis == Axis::Latitude ? m_latitudeTypeControl : m_longitudeTypeControl;
    }
    QPushButton *spaceButton() const { return m_spaceButton; }
    // The line that says a value above its bound was set to the bound.
    QLabel *boundNote() const { return m_boundNote; }

    // The magnitude last read from the field (or shown); the value with the
    // selector's sign.
    double magnitude(Axis axis) const { return axis == Axis::Latitude ? m_latitude : m_longitude; }
    void setMagnitude(Axis axis, double magnitude);
    double signedValue(Axis axis) const;
    // Shows a signed value: its magnitude formatted, its selector by its sign.
    void showValue(Axis axis, double value);
    bool holdsText() const;

    // Appends a blank to the coordinate field being typed in.
    void addSpace();

Q_SIGNALS:
    // A field's text changed (typed or shown).
    void edited();

private:
    // Says that typed (empty: nothing) was set to the axis' bound.
    void showBound(Axis axis, const QString &typed);

    const UserDefaults &m_defaults;
    myLocationTextField *m_latitudeField;
    myLocationTextField *m_longitudeField;
    SegmentedControl *m_latitudeTypeControl;
    SegmentedControl *m_longitudeTypeControl;
    QPushButton *m_spaceButton;
    QLabel *m_boundNote;
    // The text a value above its bound was corrected to, until the field shows it.
    QString m_corrected;
    double m_latitude = 0;
    double m_longitude = 0;
};

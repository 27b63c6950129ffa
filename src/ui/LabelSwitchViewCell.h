#pragma once

#include "ui/TableViewCell.h"
#include "ui/WeakDelegate.h"

#include <QString>

class LabelSwitchViewCell;
class QLabel;
class Switch;
class UserDefaults;

// Hears the changes of the switches of the rows it is given for (it tells the
// rows apart by the cell's code()).
class LabelSwitchTarget
{
public:
    virtual ~LabelSwitchTarget() = default;
    virtual void switchDidChange(LabelSwitchViewCell *cell) = 0;
};

// A row with a label and a switch bound to a boolean user default: a change of
// the switch (a tap, a key, or assistive technology) stores its state under the
// row's key. Given a target, the change goes to the target instead and the cell
// stores nothing.
class LabelSwitchViewCell : public TableViewCell
{
    Q_OBJECT

public:
    // What a row shows and where it keeps its state.
    struct Data
    {
        QString label;
        bool initial = false;
        QString key;
        LabelSwitchTarget *target = nullptr;
    };

    explicit LabelSwitchViewCell(UserDefaults &defaults, const QString &reuseIdentifier = {},
                                 QWidget *parent = nullptr);

    void setData(const Data &data);
    // The label's text.
    QString name() const;
    // The row is named by its own label, not the unused built-in one, so a
    // screen reader says what the switch is for.
    QString title() const override { return name(); }
    // The user-default key of the row.
    QString code() const { return m_preference; }

    QLabel *label() const { return m_label; }
    Switch *value() const { return m_value; }

    // The switch steps 25 points left while the table edits.
    void setEditing(bool editing, bool animated) override;
    // A switch row is not selected; its switch takes the taps.
    void setSelected(bool /*selected*/, bool /*animated*/) override {}

protected:
    void layoutSubviews() override;

private:
    void switchDidChange();

    UserDefaults &m_defaults;
    QLabel *m_label;
    Switch *m_value;
    QString m_preference;
    WeakDelegate<LabelSwitchTarget> m_target;
    bool m_hasTarget = false;
};

#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

// A row of mutually exclusive segments. valueChanged() comes only from the user;
// setSelectedSegmentIndex() from code is silent.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList &titles, QWidget *parent = nullptr);

    int numberOfSegments() const { return int(m_titles.size()); }
    QString titleForSegment(int index) const { return m_titles.value(index); }
    // -1 when none is selected.
    int selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(int index);
    void setEnabledForSegment(bool enabled, int index);

Q_SIGNALS:
    void valueChanged(int index);

private:
    QStringList m_titles;
    QButtonGroup *m_group;
    QList<QPushButton *> m_buttons;
    int m_selected = -1;
};

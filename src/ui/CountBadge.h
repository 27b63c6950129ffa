#pragma once

#include <QWidget>

// The count a table row carries on its right ("3" unread messages): a grey
// capsule with the number in white, hidden while the count is 0. Assistive
// technology reads the number.
class CountBadge : public QWidget
{
    Q_OBJECT

public:
    explicit CountBadge(QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    // "%i" of the count; empty while there is none.
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};

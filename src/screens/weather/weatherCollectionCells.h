#pragma once

#include "ui/CollectionReusableView.h"

#include <QPixmap>

class QLabel;

// A cell of the forecast grid: white over the grid's grey, with a rule down
// its left edge where a new day begins, so that no column is read as the
// day before's, and the focus ring while the keyboard is on it.
class weatherGridCell : public CollectionViewCell
{
    Q_OBJECT

public:
    using CollectionViewCell::CollectionViewCell;

    bool beginsDay() const { return m_beginsDay; }
    void setBeginsDay(bool beginsDay);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_beginsDay = false;
};

// The time cell of the forecast grid: the step's time above its weather icon.
class weatherCollectionIconCell : public weatherGridCell
{
    Q_OBJECT

public:
    explicit weatherCollectionIconCell(QWidget *parent = nullptr);

    QLabel *dateLabel() const { return m_dateLabel; }
    // The step's time; on a day's first step (day not empty) the weekday
    // before it. Where the two do not fit on one line beside the day's rule,
    // even in a smaller type, the day stands on a line of its own above the
    // time.
    void setDateText(const QString &day, const QString &time);
    // The day and time as one line, what a screen reader hears of them.
    QString dateText() const;
    QLabel *imageView() const { return m_imageView; }
    // Shows the image "weather_NN" of that icon number.
    void setImageUsingIdentifier(int number);
    void setTheImage(const QPixmap &image);
    QPixmap theImage() const { return m_image; }
    // The name of the image shown ("weather_03").
    QString imageName() const { return m_imageName; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateAccessibleName();
    void layOutDateAndImage();

    QString m_day;
    QString m_time;
    QLabel *m_dateLabel;
    QLabel *m_imageView;
    QPixmap m_image;
    QString m_imageName;
};

// A value cell of the forecast grid.
class weatherCollectionViewCell : public weatherGridCell
{
    Q_OBJECT

public:
    explicit weatherCollectionViewCell(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    void setTitle(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_titleLabel;
};

// The title band above a parameter row.
class collectionHeaderView : public CollectionReusableView
{
    Q_OBJECT

public:
    explicit collectionHeaderView(QWidget *parent = nullptr);

    QLabel *sectionHeader() const { return m_sectionHeader; }
    void setTitle(const QString &text);

private:
    QLabel *m_sectionHeader;
};

#pragma once

#include <QString>
#include <QWidget>

// A cell or supplementary view of a CollectionView. The view makes them from the
// factory registered for their reuse identifier and hands retired ones out again
// for other items, after prepareForReuse().
class CollectionReusableView : public QWidget
{
    Q_OBJECT

public:
    explicit CollectionReusableView(QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    virtual void prepareForReuse() {}

private:
    friend class CollectionView;
    QString m_reuseIdentifier;
};

// A cell: its own widgets go into contentView(), which fills it.
class CollectionViewCell : public CollectionReusableView
{
    Q_OBJECT

public:
    explicit CollectionViewCell(QWidget *parent = nullptr);

    QWidget *contentView() const { return m_contentView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_contentView;
};

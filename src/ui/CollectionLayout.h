#pragma once

#include "ui/IndexPath.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class CollectionView;

// Where one cell or supplementary view of a CollectionView goes. The index
// path's row is the item.
struct CollectionLayoutAttributes
{
    enum class Category { Cell, Supplementary };

    Category category = Category::Cell;
    QString kind; // supplementary views only
    IndexPath indexPath;
    QRect frame;
    int zIndex = 0;
};

// Decides where a CollectionView's items go. The view asks it for the
// attributes of what intersects its visible rectangle (in content
// coordinates) and keeps widgets for those only, so a layout can describe a
// grid of thousands of cells cheaply. A layout may move what it answers
// according to the view's content offset (rows or columns that stay in view).
class CollectionLayout
{
public:
    virtual ~CollectionLayout() = default;

    CollectionView *collectionView() const { return m_view; }

    // Computes the attributes of every item; called before the first query,
    // after reloadData() and after every bounds change it asks for.
    virtual void prepare() {}
    virtual QSize contentSize() const = 0;
    virtual std::vector<CollectionLayoutAttributes> attributesInRect(const QRect &rect) = 0;
    virtual CollectionLayoutAttributes attributesForItem(const IndexPath &indexPath) const = 0;
    virtual CollectionLayoutAttributes attributesForSupplementary(const QString &kind,
                                                                 const IndexPath &indexPath) const = 0;
    // The visible rectangle moved or changed size: answer true to be prepared again.
    virtual bool shouldInvalidateForBoundsChange(const QRect & /*newBounds*/) const { return false; }

private:
    friend class CollectionView;
    CollectionView *m_view = nullptr;
};

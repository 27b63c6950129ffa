#pragma once

#include "ui/CollectionLayout.h"
#include "ui/CollectionReusableView.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/WeakDelegate.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

// A scrolling grid whose geometry comes from a CollectionLayout and whose views
// come from a data source.
//
// Like the TableView, only what is in view has widgets: at every scroll step the
// view asks the layout for the attributes of what intersects the visible
// rectangle, asks the data source for the views it has none for, places them at
// their frame less the content offset, stacked by z-index, and retires the rest
// into a pool per reuse identifier. A screen must not keep raw pointers to
// cells (use QPointer).
class CollectionView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    using Factory = std::function<CollectionReusableView *()>;
    static inline const QString sectionHeaderKind = QStringLiteral("sectionHeader");

    explicit CollectionView(std::unique_ptr<CollectionLayout> layout, QWidget *parent = nullptr);
    ~CollectionView() override;

    CollectionLayout *collectionLayout() const { return m_layout.get(); }
    CollectionViewDataSource *dataSource() const { return m_dataSource.get(); }
    void setDataSource(CollectionViewDataSource *dataSource);

    void registerCell(const QString &identifier, Factory factory);
    void registerSupplementaryView(const QString &kind, const QString &identifier, Factory factory);
    // A retired view of that identifier, or a new one from its factory; nullptr
    // (with a warning) when nothing is registered under it.
    CollectionReusableView *dequeueReusableCell(const QString &identifier);
    CollectionReusableView *dequeueReusableSupplementaryView(const QString &kind, const QString &identifier);

    // Asks the data source again for everything and prepares the layout again.
    void reloadData();
    int numberOfSections() const { return int(m_itemCounts.size()); }
    int numberOfItems(int section) const;

    // The scrolled distance: the content point at the viewport's top left.
    QPoint contentOffset() const;
    void setContentOffset(const QPoint &offset);
    // The content rectangle in view.
    QRect visibleRect() const;
    // Scrolls so that the item's left edge stands at the left edge of the view
    // (as far as the content allows), keeping the vertical offset.
    void scrollToItemAtLeft(const IndexPath &indexPath);

    CollectionReusableView *cellForItem(const IndexPath &indexPath) const;
    CollectionReusableView *supplementaryView(const QString &kind, const IndexPath &indexPath) const;
    // The views in view, cells and supplementary views, with their attributes.
    QList<CollectionReusableView *> visibleCells() const;
    QList<CollectionReusableView *> visibleSupplementaryViews() const;

Q_SIGNALS:
    // The content offset changed, by the user or by code.
    void didScroll();

protected:
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Key
    {
        CollectionLayoutAttributes::Category category;
        QString kind;
        IndexPath indexPath;
        friend bool operator==(const Key &, const Key &) = default;
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept
    {
        return qHashMulti(seed, int(key.category), key.kind, key.indexPath);
    }

    void layoutContent();
    void updateScrollRange();
    CollectionReusableView *obtainView(const CollectionLayoutAttributes &attributes);
    CollectionReusableView *dequeue(const QString &poolKey, const Factory &factory);
    void retire(CollectionReusableView *view);
    QList<CollectionReusableView *> visible(CollectionLayoutAttributes::Category category) const;

    std::unique_ptr<CollectionLayout> m_layout;
    WeakDelegate<CollectionViewDataSource> m_dataSource;
    QHash<QString, Factory> m_factories; // by pool key
    QHash<QString, QList<QPointer<CollectionReusableView>>> m_pools;
    QHash<Key, QPointer<CollectionReusableView>> m_visible;
    std::vector<int> m_itemCounts;
    QRect m_preparedBounds;
    bool m_needsReload = true;
    bool m_layingOut = false;
};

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
#include <optional>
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
//
// The keyboard: the view is one Tab stop. Reaching it puts the focus on its
// current cell (the first, until another is reached); the arrow keys move
// the focus from cell to cell, scrolling each into view, so that a screen
// reader reads every cell, its name and description, as it is reached. Tab
// and Shift+Tab leave the view from whichever cell has the focus.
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

    // The item the keyboard is on, or last was on.
    IndexPath currentItem() const { return m_currentItem; }
    // Scrolls the item into view as far as it lies outside, and no further.
    void scrollItemToVisible(const IndexPath &indexPath);

Q_SIGNALS:
    // The content offset changed, by the user or by code.
    void didScroll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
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
    // The cell the keyboard is on, when one has it.
    QPointer<CollectionReusableView> focusedCell() const;
    // An item that exists, as near the wanted one as the rows allow.
    std::optional<IndexPath> nearestItem(IndexPath wanted) const;
    void moveCurrent(int sections, int rows);
    void focusCurrentCell(Qt::FocusReason reason);
    // The focus held by the view itself while cells come and go under it, so
    // that a cell retired with the focus does not hand it elsewhere.
    void holdFocusInView();
    void leave(bool next);

    std::unique_ptr<CollectionLayout> m_layout;
    WeakDelegate<CollectionViewDataSource> m_dataSource;
    QHash<QString, Factory> m_factories; // by pool key
    QHash<QString, QList<QPointer<CollectionReusableView>>> m_pools;
    QHash<Key, QPointer<CollectionReusableView>> m_visible;
    std::vector<int> m_itemCounts;
    QRect m_preparedBounds;
    bool m_needsReload = true;
    bool m_layingOut = false;
    IndexPath m_currentItem{0, 0};
    // The focus passes through the view without going on to a cell.
    bool m_focusStaysInView = false;
};

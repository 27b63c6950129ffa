/*
 * Keeps widgets only for the cells and supplementary views that intersect the visible content
 * rectangle. reloadData caches each section's item count, prepares the layout and calls
 * layoutContent. layoutContent asks the layout for attributes in that rectangle, retires views no
 * longer wanted into pools keyed by reuse identifier, and places the rest by ascending zIndex. The
 * data source builds its views through dequeueReusableCell, which draws from those pools or from
 * the factory registered under the same key. m_layingOut guards against re-entry during a pass,
 * m_needsReload defers a reload asked for mid-pass to its end, and an event filter on each
 * factory-made cell tracks m_currentItem for the keyboard.
 */
#include "ui/CollectionView.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// Every cell key starts with the "cell/" prefix, which dequeue tests to tell cells from
// supplementary views; identifier "photo" gives "cell/photo".
QString cellPoolKey(const QString &identifier)
{
    return QStringLiteral("cell/") + identifier;
}

// Kind and identifier joined by a slash, e.g. sectionHeaderKind with "title" gives
// "sectionHeader/title"; the same key indexes both m_factories and m_pools.
QString supplementaryPoolKey(const QString &kind, const QString &identifier)
{
    return kind + u'/' + identifier;
}

} // namespace

CollectionView::CollectionView(std::unique_ptr<CollectionLayout> layout, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_layout(std::move(layout))
{
    setObjectName(QStringLiteral("collectionView"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    // The layout gets a back pointer to this view; a null layout is accepted, and every
    // layout-dependent path below checks m_layout first.
    if (m_layout)
        m_layout->m_view = this;
}

CollectionView::~CollectionView() = default;

void CollectionView::setDataSource(CollectionViewDataSource *dataSource)
{
    m_dataSource.set(dataSource);
    // Nothing is queried yet: the next layoutContent, showEvent or scroll call runs the reload.
    m_needsReload = true;
}

void CollectionView::registerCell(const QString &identifier, Factory factory)
{
    // Inserting under an existing identifier replaces the factory, but views already pooled under
    // that key are still handed out before new ones.
    m_factories.insert(cellPoolKey(identifier), std::move(factory));
}

void CollectionView::registerSupplementaryView(const QString &kind, const QString &identifier, Factory factory)
{
    m_factories.insert(supplementaryPoolKey(kind, identifier), std::move(factory));
}

CollectionReusableView *CollectionView::dequeueReusableCell(const QString &identifier)
{
    const QString key = cellPoolKey(identifier);
    return dequeue(key, m_factories.value(key));
}

CollectionReusableView *CollectionView::dequeueReusableSupplementaryView(const QString &kind,
                                                                         const QString &identifier)
{
    const QString key = supplementaryPoolKey(kind, identifier);
    return dequeue(key, m_factories.value(key));
}

CollectionReusableView *CollectionView::dequeue(const QString &poolKey, const Factory &factory)
{
    // operator[] creates an empty pool the first time a key is seen.
    QList<QPointer<CollectionReusableView>> &pool = m_pools[poolKey];
    // Pooled entries are QPointers, so views deleted elsewhere while pooled come back null and are
    // dropped; the most recently retired view is reused first.
    while (!pool.isEmpty()) {
        QPointer<CollectionReusableView> view = pool.takeLast();
        if (view) {
            view->prepareForReuse();
            return view;
        }
    }
    if (!factory) {
        qWarning("CollectionView: nothing registered for \"%s\"", qPrintable(poolKey));
        return nullptr;
    }
    CollectionReusableView *view = factory();
    if (view) {
        // The reuse identifier is the whole pool key, so retire puts the view back into the same
        // pool it came from.
        view->m_reuseIdentifier = poolKey;
        view->setParent(viewport());
        // The prefix alone matches every cell key; only cells get the filter that drives arrow-key
        // movement and updates m_currentItem.
        if (poolKey.startsWith(cellPoolKey(QString()))) {
            // Reached by the arrow keys (and a click), never by Tab: the
            // view is the one Tab stop.
            view->setFocusPolicy(Qt::ClickFocus);
            view->installEventFilter(this);
        }
    }
    return view;
}

void CollectionView::retire(CollectionReusableView *view)
{
    if (!view)
        return;
    // A focused widget that is hidden passes the focus on, possibly out of the view, so the view
    // takes it first.
    if (view->hasFocus())
        holdFocusInView();
    view->hide();
    // While pooled, the view stays a hidden child of the viewport until dequeue hands it out
    // again.
    m_pools[view->m_reuseIdentifier].append(view);
}

int CollectionView::numberOfItems(int section) const
{
    // A negative section or one past the cached counts reports 0 items.
    return section >= 0 && section < int(m_itemCounts.size()) ? m_itemCounts[size_t(section)] : 0;
}

void CollectionView::reloadData()
{
    // A reload asked for during a layout pass is only flagged; layoutContent runs it once its
    // guard is cleared.
    if (m_layingOut) {
        m_needsReload = true;
        return;
    }
    // Checked before the visible views are retired, since retiring takes the focus away from the
    // cell.
    const bool cellHadFocus = focusedCell();
    m_needsReload = false;
    for (const QPointer<CollectionReusableView> &view : std::as_const(m_visible))
        retire(view);
    m_visible.clear();

    m_itemCounts.clear();
    if (CollectionViewDataSource *dataSource = m_dataSource.get()) {
        // Negative counts from the data source are clamped to 0, so m_itemCounts never holds a
        // negative value.
        const int sections = std::max(0, dataSource->numberOfSections(this));
        for (int s = 0; s < sections; ++s)
            m_itemCounts.push_back(std::max(0, dataSource->numberOfItemsInSection(this, s)));
    }
    if (m_layout)
        m_layout->prepare();
    // Recording the bounds the layout was just prepared for stops layoutContent from preparing it
    // again for the same rectangle.
    m_preparedBounds = visibleRect();
    updateScrollRange();
    layoutContent();
    // Refocuses the current item, or through nearestItem the closest one left if the data shrank.
    if (cellHadFocus)
        focusCurrentCell(Qt::OtherFocusReason);
}

QPoint CollectionView::contentOffset() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CollectionView::setContentOffset(const QPoint &offset)
{
    const QPoint before = contentOffset();
    // Both bars move before anything is laid out, so the layout sees one offset.
    m_layingOut = true;
    horizontalScrollBar()->setValue(offset.x());
    verticalScrollBar()->setValue(offset.y());
    m_layingOut = false;
    // The bars clamp each value to their range, so a request outside it may leave the offset
    // unchanged; then nothing is laid out and didScroll is not emitted.
    if (contentOffset() != before) {
        layoutContent();
        Q_EMIT didScroll();
    }
}

QRect CollectionView::visibleRect() const
{
    // In content coordinates: offset (100, 40) with a 300x200 viewport gives a 300x200 rectangle
    // at (100, 40).
    return QRect(contentOffset(), viewport()->size());
}

void CollectionView::scrollToItemAtLeft(const IndexPath &indexPath)
{
    // The item counts and the layout must be current before attributesForItem is asked.
    if (m_needsReload)
        reloadData();
    if (!m_layout || indexPath.section >= numberOfSections() || indexPath.row >= numberOfItems(indexPath.section)
        || indexPath.section < 0 || indexPath.row < 0)
        return;
    const QRect frame = m_layout->attributesForItem(indexPath).frame;
    setContentOffset({frame.x(), contentOffset().y()});
}

CollectionReusableView *CollectionView::cellForItem(const IndexPath &indexPath) const
{
    // The key must match the one layoutContent builds from the attributes, so a cell is found only
    // when its attributes carry an empty kind; a null QPointer converts to nullptr.
    return m_visible.value(Key{CollectionLayoutAttributes::Category::Cell, {}, indexPath});
}

CollectionReusableView *CollectionView::supplementaryView(const QString &kind, const IndexPath &indexPath) const
{
    return m_visible.value(Key{CollectionLayoutAttributes::Category::Supplementary, kind, indexPath});
}

QList<CollectionReusableView *> CollectionView::visible(CollectionLayoutAttributes::Category category) const
{
    QList<Key> keys;
    for (auto it = m_visible.begin(); it != m_visible.end(); ++it) {
        // Entries whose QPointer went null because the view was deleted are skipped.
        if (it.key().category == category && it.value())
            keys.append(it.key());
    }
    // QHash order is arbitrary, so the views are sorted by index path; views of different kinds at
    // one path keep no defined order.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.indexPath < b.indexPath; });
    QList<CollectionReusableView *> views;
    for (const Key &key : keys)
        views.append(m_visible.value(key));
    return views;
}

QList<CollectionReusableView *> CollectionView::visibleCells() const
{
    return visible(CollectionLayoutAttributes::Category::Cell);
}

QList<CollectionReusableView *> CollectionView::visibleSupplementaryViews() const
{
    return visible(CollectionLayoutAttributes::Category::Supplementary);
}

void CollectionView::scrollItemToVisible(const IndexPath &indexPath)
{
    if (m_needsReload)
        reloadData();
    if (!m_layout || indexPath.section < 0 || indexPath.section >= numberOfSections() || indexPath.row < 0
        || indexPath.row >= numberOfItems(indexPath.section))
        return;
    const QRect frame = m_layout->attributesForItem(indexPath).frame;
    const QRect seen = visibleRect();
    QPoint offset = seen.topLeft();
    // Example: visible x 0..299, frame x 350..399 gives offset x 399 + 1 - 300 = 100, putting the
    // frame's right edge at the view's right edge. The left test runs second, so a frame wider
    // than the view shows its left edge.
    if (frame.right() > seen.right())
        offset.setX(frame.right() + 1 - seen.width());
    if (frame.left() < offset.x())
        offset.setX(frame.left());
    if (frame.bottom() > seen.bottom())
        offset.setY(frame.bottom() + 1 - seen.height());
    if (frame.top() < offset.y())
        offset.setY(frame.top());
    setContentOffset(offset);
}

QPointer<CollectionReusableView> CollectionView::focusedCell() const
{
    const QWidget *focus = QApplication::focusWidget();
    // Compared with the application's focus widget, so the result is null while the focus is
    // outside the view's visible cells.
    for (auto it = m_visible.begin(); focus && it != m_visible.end(); ++it) {
        if (it.key().category == CollectionLayoutAttributes::Category::Cell && it.value() == focus)
            return it.value();
    }
    return nullptr;
}

std::optional<IndexPath> CollectionView::nearestItem(IndexPath wanted) const
{
    const int sections = numberOfSections();
    if (sections == 0)
        return std::nullopt;
    // Example: with 3 sections, a wanted section of 5 is clamped to 2.
    wanted.section = std::clamp(wanted.section, 0, sections - 1);
    // An empty row is passed over, downwards first.
    for (int distance = 0; distance < sections; ++distance) {
        for (int section : {wanted.section + distance, wanted.section - distance}) {
            if (section >= 0 && section < sections && numberOfItems(section) > 0)
                return IndexPath{section, std::clamp(wanted.row, 0, numberOfItems(section) - 1)};
        }
    }
    // Reached only when every section is empty.
    return std::nullopt;
}

void CollectionView::moveCurrent(int sections, int rows)
{
    // Left and Right change only the row; Up and Down only the section, keeping the row for
    // nearestItem to clamp.
    IndexPath wanted{m_currentItem.section + sections, m_currentItem.row + rows};
    // Up and down pass over an empty row to the next one with items.
    while (sections != 0 && wanted.section >= 0 && wanted.section < numberOfSections()
           && numberOfItems(wanted.section) == 0)
        wanted.section += sections;
    // Moving past the first or last section, or over nothing but empty sections, leaves the
    // current item and focus as they are. A row step past either end is clamped back by
    // nearestItem, so Left on the first item stays there.
    if (wanted.section < 0 || wanted.section >= numberOfSections())
        return;
    if (const std::optional<IndexPath> item = nearestItem(wanted)) {
        m_currentItem = *item;
        focusCurrentCell(Qt::OtherFocusReason);
    }
}

void CollectionView::focusCurrentCell(Qt::FocusReason reason)
{
    // m_currentItem can lie past the data after a reload; nearestItem brings it back into range,
    // and with no sections the focus is left alone.
    const std::optional<IndexPath> item = nearestItem(m_currentItem);
    if (!item)
        return;
    m_currentItem = *item;
    // A cell scrolled away with the focus leaves it with the view meanwhile.
    scrollItemToVisible(m_currentItem);
    // The cell exists only if the scroll laid it out; without a data source or a view for it, the
    // focus stays where it was.
    if (CollectionReusableView *cell = cellForItem(m_currentItem))
        cell->setFocus(reason);
}

void CollectionView::holdFocusInView()
{
    if (hasFocus() || !isVisible())
        return;
    // The flag keeps focusInEvent from passing the focus straight back down to the current cell.
    m_focusStaysInView = true;
    setFocus(Qt::OtherFocusReason);
    m_focusStaysInView = false;
}

void CollectionView::leave(bool next)
{
    // From the view itself, so that Tab goes on from where the view stands
    // in the Tab order and not from where its cells were made.
    holdFocusInView();
    // Set around the move so that any focusInEvent on the view while it runs does not send the
    // focus back down to a cell.
    m_focusStaysInView = true;
    focusNextPrevChild(next);
    m_focusStaysInView = false;
}

void CollectionView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Focus that reaches the view by Tab or a click goes on to the current cell, carrying the
    // original reason.
    if (!m_focusStaysInView)
        focusCurrentCell(event->reason());
}

bool CollectionView::eventFilter(QObject *watched, QEvent *event)
{
    auto *cell = qobject_cast<CollectionReusableView *>(watched);
    // Only views parented to this viewport are handled here; any other watched object goes to the
    // base filter.
    if (!cell || cell->parentWidget() != viewport())
        return QAbstractScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // A click on a cell moves m_currentItem too, so the arrow keys continue from there; pooled
        // cells are absent from m_visible and change nothing.
        for (auto it = m_visible.begin(); it != m_visible.end(); ++it) {
            if (it.value() == cell && it.key().category == CollectionLayoutAttributes::Category::Cell)
                m_currentItem = it.key().indexPath;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl, Alt or Meta with these keys leaves them to the cell unhandled; Shift alone is let
        // through, which Shift+Tab needs.
        if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            return false;
        switch (key->key()) {
        case Qt::Key_Left:
            moveCurrent(0, -1);
            return true;
        case Qt::Key_Right:
            moveCurrent(0, 1);
            return true;
        case Qt::Key_Up:
            moveCurrent(-1, 0);
            return true;
        case Qt::Key_Down:
            moveCurrent(1, 0);
            return true;
        case Qt::Key_Tab:
            // Shift+Tab may arrive as Key_Tab with Shift or as Key_Backtab; both leave backwards.
            leave(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        case Qt::Key_Backtab:
            leave(false);
            return true;
        default:
            return false;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CollectionView::updateScrollRange()
{
    // Example: content 1000x400 in a 300x200 viewport gives ranges 0..700 and 0..200; content
    // smaller than the viewport gives 0..0.
    const QSize content = m_layout ? m_layout->contentSize() : QSize();
    const QSize visible = viewport()->size();
    horizontalScrollBar()->setPageStep(visible.width());
    verticalScrollBar()->setPageStep(visible.height());
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - visible.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - visible.height()));
}

CollectionReusableView *CollectionView::obtainView(const CollectionLayoutAttributes &attributes)
{
    CollectionViewDataSource *dataSource = m_dataSource.get();
    if (!dataSource)
        return nullptr;
    CollectionReusableView *view = attributes.category == CollectionLayoutAttributes::Category::Cell
                                       ? dataSource->cellForItem(this, attributes.indexPath)
                                       : dataSource->supplementaryView(this, attributes.kind, attributes.indexPath);
    // A view the data source made without dequeue is reparented so its geometry is in viewport
    // coordinates and eventFilter's parent check accepts it.
    if (view && view->parentWidget() != viewport())
        view->setParent(viewport());
    return view;
}

void CollectionView::layoutContent()
{
    // Returns at once when called back while a pass is already running.
    if (m_layingOut)
        return;
    if (m_needsReload) {
        reloadData();
        return;
    }
    if (!m_layout)
        return;
    m_layingOut = true;
    const QRect bounds = visibleRect();
    // The layout is prepared again only when the rectangle changed and it asks for it; a layout
    // pass with the same rectangle costs no prepare.
    if (bounds != m_preparedBounds && m_layout->shouldInvalidateForBoundsChange(bounds)) {
        m_layout->prepare();
        updateScrollRange();
    }
    m_preparedBounds = bounds;

    std::vector<CollectionLayoutAttributes> wanted = m_layout->attributesInRect(bounds);
    // stable_sort keeps the layout's order among equal zIndex values, so their stacking does not
    // change between passes.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const auto &a, const auto &b) { return a.zIndex < b.zIndex; });
    QSet<Key> keep;
    for (const CollectionLayoutAttributes &attributes : wanted)
        keep.insert(Key{attributes.category, attributes.kind, attributes.indexPath});
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        // Entries whose view was deleted are erased too, so a fresh view is obtained for them
        // below.
        if (keep.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        retire(it.value());
        it = m_visible.erase(it);
    }
    for (const CollectionLayoutAttributes &attributes : wanted) {
        const Key key{attributes.category, attributes.kind, attributes.indexPath};
        QPointer<CollectionReusableView> view = m_visible.value(key);
        if (!view) {
            view = obtainView(attributes);
            // With no data source, or a nullptr from it, the item has no view this pass and is
            // asked for again on the next.
            if (!view)
                continue;
            m_visible.insert(key, view);
        }
        // Content to viewport coordinates: a frame at x 350 with offset x 100 is placed at x 250.
        view->setGeometry(attributes.frame.translated(-bounds.topLeft()));
        view->show();
        // Ascending z order: each raise puts the view over those placed before it.
        view->raise();
    }
    m_layingOut = false;
    // A reloadData called by the data source during this pass was only flagged; it runs now that
    // the guard is off.
    if (m_needsReload)
        reloadData();
}

bool CollectionView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        // With a reload pending, reloadData reached through layoutContent prepares the layout
        // itself, so preparing here would be wasted.
        if (m_layout && !m_needsReload)
            m_layout->prepare();
        updateScrollRange();
        layoutContent();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The scrollbar values already hold the new offset, which layoutContent reads through
// contentOffset, so the deltas go unused.
void CollectionView::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // Skipped during setContentOffset, which lays out once and emits didScroll itself after both
    // bars have moved.
    if (m_layingOut)
        return;
    layoutContent();
    Q_EMIT didScroll();
}

void CollectionView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // A data source set before the first show is loaded here.
    if (m_needsReload)
        layoutContent();
}

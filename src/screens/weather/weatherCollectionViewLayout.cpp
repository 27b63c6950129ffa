/*
 * Places the forecast grid's cells and title bands by section and column, with no gaps unless an
 * item offset is set. prepare() asks the collection view once for its sections and item counts,
 * and stores every cell frame, one band per section and the content size. attributesInRect() pins
 * the time row to the visible top and the bands to the visible left by moving those stored frames.
 * The layout asks for invalidation on every bounds change.
 */
#include "screens/weather/weatherCollectionViewLayout.h"

#include "ui/CollectionView.h"

#include <algorithm>

int weatherCollectionViewLayout::rowTop(int section) const
{
    // Section s sits under row s - 1 and its band: 0, then 97 + 61 (s - 1).
    int top = 0;
    // For section 2: (72 + 25) + (36 + 25) = 158.
    for (int s = 1; s <= section; ++s)
        top += rowHeightOf(s - 1) + m_itemOffset.height() + bandHeight;
    return top;
}

QRect weatherCollectionViewLayout::frameForCell(const IndexPath &indexPath) const
{
    // Column j starts at j * (100 + gap). With no gap, item 3 of any section sits at x = 300.
    return QRect(indexPath.row * (columnWidth + m_itemOffset.width()), rowTop(indexPath.section), columnWidth,
                 rowHeightOf(indexPath.section));
}

QRect weatherCollectionViewLayout::frameForHeader(int section) const
{
    // Section 0, the time row, has no band. An empty rectangle keeps it out of every rectangle
    // query.
    if (section <= 0)
        return QRect(0, 0, 0, 0);
    const int width = collectionView() ? collectionView()->viewport()->width() : 0;
    // The band sits right below row section - 1. With no gap, section 1's band spans y 72 to 97.
    return QRect(0, rowTop(section - 1) + rowHeightOf(section - 1) + m_itemOffset.height(), width, bandHeight);
}

void weatherCollectionViewLayout::prepare()
{
    m_cells.clear();
    m_bands.clear();
    CollectionView *view = collectionView();
    const int sections = view ? view->numberOfSections() : 0;
    int width = 0;
    int bottom = 0;
    m_cells.resize(size_t(sections));
    for (int s = 0; s < sections; ++s) {
        const int items = view->numberOfItems(s);
        std::vector<CollectionLayoutAttributes> &row = m_cells[size_t(s)];
        row.reserve(size_t(items));
        for (int j = 0; j < items; ++j) {
            CollectionLayoutAttributes cell;
            cell.indexPath = {s, j};
            cell.frame = frameForCell(cell.indexPath);
            // Time-row cells draw above the rows that scroll under them.
            cell.zIndex = s == 0 ? timeRowZIndex : 1;
            // QRect::bottom() is inclusive, hence the + 1 for the content height.
            bottom = std::max(bottom, cell.frame.bottom() + 1);
            row.push_back(cell);
        }
        // This counts a leading gap. With zero gap, 25 items give 2500.
        width = std::max(width, m_itemOffset.width() + items * (columnWidth + m_itemOffset.width()));
        CollectionLayoutAttributes band;
        band.category = CollectionLayoutAttributes::Category::Supplementary;
        band.kind = CollectionView::sectionHeaderKind;
        band.indexPath = {s, 0};
        band.frame = frameForHeader(s);
        m_bands.push_back(band);
    }
    m_contentSize = QSize(width, bottom);
}

std::vector<CollectionLayoutAttributes> weatherCollectionViewLayout::attributesInRect(const QRect &rect)
{
    std::vector<CollectionLayoutAttributes> found;
    const QPoint offset = collectionView() ? collectionView()->contentOffset() : QPoint();
    if (!m_cells.empty()) {
        for (CollectionLayoutAttributes &cell : m_cells.front()) {
            // Moves the time row to the vertical scroll offset so it stays at the visible top. The
            // stored frame keeps this move.
            cell.frame.moveTop(offset.y());
            if (cell.frame.intersects(rect))
                found.push_back(cell);
        }
    }
    for (size_t s = 1; s < m_cells.size(); ++s) {
        const std::vector<CollectionLayoutAttributes> &row = m_cells[s];
        if (row.empty())
            continue;
        const QRect first = row.front().frame;
        // Checks the row's whole span before testing its cells one by one.
        const QRect strip(first.x(), first.y(), first.width() * int(row.size()), first.height());
        if (!strip.intersects(rect))
            continue;
        for (const CollectionLayoutAttributes &cell : row) {
            if (cell.frame.intersects(rect))
                found.push_back(cell);
        }
    }
    for (CollectionLayoutAttributes &band : m_bands) {
        // Bands move only for a positive offset; at offset 0 they keep x = 0.
        if (offset.x() > 0)
            band.frame.moveLeft(offset.x());
        if (band.frame.intersects(rect))
            found.push_back(band);
    }
    return found;
}

CollectionLayoutAttributes weatherCollectionViewLayout::attributesForItem(const IndexPath &indexPath) const
{
    if (indexPath.section >= 0 && size_t(indexPath.section) < m_cells.size()) {
        const std::vector<CollectionLayoutAttributes> &row = m_cells[size_t(indexPath.section)];
        if (indexPath.row >= 0 && size_t(indexPath.row) < row.size())
            return row[size_t(indexPath.row)];
    }
    // An index outside the prepared grid still gets a frame computed from its section and column.
    CollectionLayoutAttributes outside;
    outside.indexPath = indexPath;
    outside.frame = frameForCell(indexPath);
    return outside;
}

CollectionLayoutAttributes weatherCollectionViewLayout::attributesForSupplementary(const QString &kind,
                                                                                  const IndexPath &indexPath) const
{
    // Outside a rectangle query a band has no place of its own.
    CollectionLayoutAttributes band;
    band.category = CollectionLayoutAttributes::Category::Supplementary;
    band.kind = kind;
    band.indexPath = indexPath;
    band.frame = QRect(10, 10, 100, 44);
    return band;
}

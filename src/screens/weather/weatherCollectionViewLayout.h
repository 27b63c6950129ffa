#pragma once

#include "ui/CollectionLayout.h"

#include <QSize>

#include <vector>

// The forecast grid: one 100-point column per forecast step, a 72-point time
// row on top (section 0) and a 36-point row per parameter below it, each under
// a full-width 25-point title band (the section header). While the grid
// scrolls, the time row stays at the top of the visible area, over the rows
// scrolled under it, and the bands stay at its left edge.
//
// Every cell is placed by its own column, so a parameter row longer or shorter
// than the time row, or empty, still gets a place.
class weatherCollectionViewLayout : public CollectionLayout
{
public:
    static constexpr int columnWidth = 100;
    static constexpr int timeRowHeight = 72;
    static constexpr int rowHeight = 36;
    static constexpr int bandHeight = 25;
    static constexpr int timeRowZIndex = 1000;
    // A parameter row with the band above it: the grid's step downwards.
    static constexpr int rowPitch = bandHeight + rowHeight;

    // The gaps between columns and between a row and the band below it; no
    // part of the application sets them.
    QSize itemOffset() const { return m_itemOffset; }
    void setItemOffset(const QSize &offset) { m_itemOffset = offset; }

    void prepare() override;
    QSize contentSize() const override { return m_contentSize; }
    // Moves the stored attributes to their pinned places, so item queries
    // answer with the moved frames until the next preparation.
    std::vector<CollectionLayoutAttributes> attributesInRect(const QRect &rect) override;
    CollectionLayoutAttributes attributesForItem(const IndexPath &indexPath) const override;
    CollectionLayoutAttributes attributesForSupplementary(const QString &kind,
                                                         const IndexPath &indexPath) const override;
    bool shouldInvalidateForBoundsChange(const QRect &) const override { return true; }

    QRect frameForCell(const IndexPath &indexPath) const;
    QRect frameForHeader(int section) const;

private:
    int rowTop(int section) const;
    int rowHeightOf(int section) const { return section == 0 ? timeRowHeight : rowHeight; }

    QSize m_itemOffset{0, 0};
    QSize m_contentSize;
    // One list of cell attributes per section (section 0: the time row).
    std::vector<std::vector<CollectionLayoutAttributes>> m_cells;
    std::vector<CollectionLayoutAttributes> m_bands;
};

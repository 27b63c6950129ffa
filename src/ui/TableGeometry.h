#pragma once

#include "ui/IndexPath.h"

#include <optional>
#include <vector>

// The vertical layout of a sectioned table: each section is a header, its rows
// and a footer, one after the other. Positions are in content coordinates (0 at
// the top of the first header). Finding the rows in a band is a binary search,
// so tables of thousands of rows lay out in no time.
class TableGeometry
{
public:
    struct Section
    {
        int headerHeight = 0;
        std::vector<int> rowHeights;
        int footerHeight = 0;
    };

    struct Span
    {
        int top = 0;
        int height = 0;
    };

    void setSections(std::vector<Section> sections);

    int sectionCount() const { return int(m_sections.size()); }
    int rowCount(int section) const;
    bool contains(const IndexPath &path) const;
    int totalHeight() const { return m_totalHeight; }

    // Spans of invalid sections or rows are empty at 0.
    Span rowSpan(const IndexPath &path) const;
    Span headerSpan(int section) const;
    Span footerSpan(int section) const;

    std::optional<IndexPath> rowAt(int y) const;
    // The rows that overlap [top, bottom), in order.
    std::vector<IndexPath> rowsIn(int top, int bottom) const;

private:
    std::vector<Section> m_sections;
    std::vector<int> m_sectionTops;
    std::vector<std::vector<int>> m_rowTops;
    int m_totalHeight = 0;
};

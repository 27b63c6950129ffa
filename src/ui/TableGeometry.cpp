/*
 * Computes, from the section header, row and footer heights, the top of every section and every
 * row in one pass. Spans then become lookups, and rowsIn binary-searches each section's row tops.
 * Every query reads the tables that setSections built, and calling it again replaces them.
 */
#include "ui/TableGeometry.h"

#include <algorithm>

void TableGeometry::setSections(std::vector<Section> sections)
{
    m_sections = std::move(sections);
    m_sectionTops.assign(m_sections.size(), 0);
    m_rowTops.assign(m_sections.size(), {});
    // Running offset: with a header of 20, rows of 44 and 44 and a footer of 10, section 0 starts
    // at 0, its rows at 20 and 64, and section 1 at 118.
    int y = 0;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections[s];
        m_sectionTops[s] = y;
        y += section.headerHeight;
        std::vector<int> &tops = m_rowTops[s];
        tops.reserve(section.rowHeights.size());
        for (int height : section.rowHeights) {
            tops.push_back(y);
            y += height;
        }
        y += section.footerHeight;
    }
    m_totalHeight = y;
}

int TableGeometry::rowCount(int section) const
{
    if (section < 0 || section >= sectionCount())
        return 0;
    return int(m_sections[size_t(section)].rowHeights.size());
}

bool TableGeometry::contains(const IndexPath &path) const
{
    return path.row >= 0 && path.row < rowCount(path.section);
}

TableGeometry::Span TableGeometry::rowSpan(const IndexPath &path) const
{
    if (!contains(path))
        return {};
    const auto s = size_t(path.section);
    const auto r = size_t(path.row);
    return {m_rowTops[s][r], m_sections[s].rowHeights[r]};
}

TableGeometry::Span TableGeometry::headerSpan(int section) const
{
    if (section < 0 || section >= sectionCount())
        return {};
    return {m_sectionTops[size_t(section)], m_sections[size_t(section)].headerHeight};
}

TableGeometry::Span TableGeometry::footerSpan(int section) const
{
    if (section < 0 || section >= sectionCount())
        return {};
    const auto s = size_t(section);
    const Section &sec = m_sections[s];
    // A section without rows has its footer right after its header; otherwise the footer starts at
    // the last row's bottom.
    int top = m_sectionTops[s] + sec.headerHeight;
    if (!sec.rowHeights.empty())
        top = m_rowTops[s].back() + sec.rowHeights.back();
    return {top, sec.footerHeight};
}

std::optional<IndexPath> TableGeometry::rowAt(int y) const
{
    // The one-pixel band [y, y+1) finds the row covering y. A zero-height row can never overlap a
    // band, so it is never returned here or by rowsIn.
    const std::vector<IndexPath> rows = rowsIn(y, y + 1);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

std::vector<IndexPath> TableGeometry::rowsIn(int top, int bottom) const
{
    std::vector<IndexPath> rows;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const std::vector<int> &tops = m_rowTops[s];
        const std::vector<int> &heights = m_sections[s].rowHeights;
        // Skips sections without rows and sections whose rows all lie outside the band. The binary
        // search relies on the tops rising, which holds while no height is negative.
        if (tops.empty() || tops.front() >= bottom || tops.back() + heights.back() <= top)
            continue;
        // The last row starting at or above top may reach into the band.
        auto it = std::upper_bound(tops.begin(), tops.end(), top);
        // upper_bound gives the first row that starts below top, and the row before it may still
        // reach into the band. With tops 20 and 64, a height of 44 and a band from 50, it gives
        // index 1, so r starts at row 0, which ends at 64.
        size_t r = it == tops.begin() ? 0 : size_t(it - tops.begin()) - 1;
        for (; r < tops.size() && tops[r] < bottom; ++r) {
            // Rows that end at or above top are left out.
            if (tops[r] + heights[r] > top)
                rows.push_back({int(s), int(r)});
        }
    }
    return rows;
}

/*
 * A section/row pair ordered by section first, so (0,5) sorts before (1,0). It can be used as a
 * QHash key.
 */
#pragma once

#include <QHashFunctions>

// A row of a sectioned table.
struct IndexPath
{
    int section = 0;
    int row = 0;

    friend bool operator==(const IndexPath &a, const IndexPath &b) = default;
    friend bool operator<(const IndexPath &a, const IndexPath &b)
    {
        return a.section != b.section ? a.section < b.section : a.row < b.row;
    }
};

inline size_t qHash(const IndexPath &path, size_t seed = 0) noexcept
{
    return qHashMulti(seed, path.section, path.row);
}

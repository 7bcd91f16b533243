#ifndef ORVINDEL_GAMEFILE_CELLROW_H
#define ORVINDEL_GAMEFILE_CELLROW_H

#include "gamefile/grid.h"

#include <cstddef>

// Stores row y of a grid from its little-endian bytes, of which only the first
// `delivered` arrived: a byte that did not arrive counts as 0. Reading a row at
// once gives the same cells as reading it cell by cell, only faster.
template <typename Cell>
void storeCellRow(Grid<Cell> &grid, int y, const unsigned char *bytes, qint64 delivered)
{
    if (y < 0 || y >= grid.height)
        return;
    Cell *row = grid.rows[y];
    const qint64 whole =
        qMin(qMax(delivered, qint64(0)) / qint64(sizeof(Cell)), qint64(grid.width));
    for (qint64 x = 0; x < whole; ++x) {
        quint32 value = 0;
        for (std::size_t b = 0; b < sizeof(Cell); ++b)
            value |= quint32(bytes[std::size_t(x) * sizeof(Cell) + b]) << (8 * b);
        row[x] = Cell(value);
    }
    // The cell that the bytes end in keeps the bytes that arrived.
    for (qint64 x = whole; x < grid.width; ++x) {
        quint32 value = 0;
        for (std::size_t b = 0; b < sizeof(Cell); ++b) {
            const qint64 at = x * qint64(sizeof(Cell)) + qint64(b);
            if (at < delivered)
                value |= quint32(bytes[at]) << (8 * b);
        }
        row[x] = Cell(value);
    }
}

#endif

#ifndef ORVINDEL_GAMEFILE_CELLROW_H
#define ORVINDEL_GAMEFILE_CELLROW_H

#include "gamefile/grid.h"

#include <QtEndian>

#include <cstddef>
#include <cstring>

// Stores row y of a grid from its little-endian bytes, of which only the first
// `delivered` arrived: a byte that did not arrive counts as 0. Reading a row at
// once gives the same cells as reading it cell by cell, only faster.
template <typename Cell>
void storeCellRow(Grid<Cell> &grid, int y, const unsigned char *bytes, qint64 delivered)
{
    if (y < 0 || y >= grid.height)
        return;
    Cell *row = grid.rows[y];
    const qint64 rowBytes = qint64(grid.width) * qint64(sizeof(Cell));
    const qint64 stored = qBound(qint64(0), delivered, rowBytes);
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // The cells' memory has the file's byte order: the bytes go in as they
        // are, and zeros after them also complete the cell they end in.
        auto *target = reinterpret_cast<unsigned char *>(row);
        std::memcpy(target, bytes, std::size_t(stored));
        std::memset(target + stored, 0, std::size_t(rowBytes - stored));
    } else {
        for (qint64 x = 0; x < grid.width; ++x) {
            quint32 value = 0;
            for (std::size_t b = 0; b < sizeof(Cell); ++b) {
                const qint64 at = x * qint64(sizeof(Cell)) + qint64(b);
                if (at < stored)
                    value |= quint32(bytes[at]) << (8 * b);
            }
            row[x] = Cell(value);
        }
    }
}

#endif

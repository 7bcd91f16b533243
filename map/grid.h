#ifndef ORVINDEL_MAP_GRID_H
#define ORVINDEL_MAP_GRID_H

#include <cstdint>

#include <cstddef>

// A rectangular grid of unsigned cells, reached as one array of cells per row.
// Cell (x, y) is column x of row y. Reading outside the grid yields 0, which the
// colour rules rely on when they look one tile beyond the last row or column.
template <typename Cell> class Grid
{
public:
    // The cells are not initialised: every reader writes each cell it returns.
    // The rows lie one after another in a single block, so that a grid costs two
    // allocations instead of one per row.
    Grid(int columns, int rowCount)
        : width(columns), height(rowCount), rows(new Cell *[rowCount]),
          cells(new Cell[std::size_t(columns) * std::size_t(rowCount)])
    {
        for (int y = 0; y < height; ++y)
            rows[y] = cells + std::size_t(y) * std::size_t(width);
    }
    ~Grid()
    {
        delete[] cells;
        delete[] rows;
    }
    Grid(const Grid &) = delete;
    Grid &operator=(const Grid &) = delete;

    Cell at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return rows[y][x];
    }
    void set(int x, int y, Cell value)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        rows[y][x] = value;
    }

    // All cells, row after row.
    Cell *data() { return cells; }

    const int width;  // cells per row: the range of x
    const int height; // number of rows: the range of y
    Cell **rows;      // height rows of width cells each, pointing into cells
private:
    Cell *cells; // all rows, one after another, owned
};

// Every grid of a game file is this many cells wide and high, whatever the
// map's size: the playable square lies in its middle, and no map is larger.
constexpr int gameGridSide = 162;

using ByteGrid = Grid<std::uint8_t>;
using ShortGrid = Grid<std::uint16_t>;

// One entry of a saved game's figure list. x and y count from the corner of the
// playable square, not from the corner of the grids.
struct FigurePosition
{
    std::uint16_t type; // the figure's type number as stored in its record
    std::uint8_t x;     // tile column
    std::uint8_t y;     // tile row
};

#endif

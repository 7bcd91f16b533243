#ifndef ORVINDEL_RENDER_MINIMAPPALETTE_H
#define ORVINDEL_RENDER_MINIMAPPALETTE_H

#include <cstdint>

// The 17 x 8 colours of one climate. Values are 0x00RRGGBB: no alpha.
class MinimapPalette
{
public:
    explicit MinimapPalette(int climate);
    std::uint32_t colour(int row, int column) const { return colours[row * columns + column]; }

    static constexpr int rows = 17;
    static constexpr int columns = 8;

private:
    std::uint32_t colours[rows * columns];
};

#endif

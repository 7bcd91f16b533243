#ifndef ORVINDEL_RENDER_TILECOLOURS_H
#define ORVINDEL_RENDER_TILECOLOURS_H

#include <QRgb>
#include <QtGlobal>

class MinimapPalette;

// The two horizontal pixels of one tile.
struct TileColours
{
    QRgb left;
    QRgb right;
};

// terrain flags T, graphic id G, footprint byte F, right neighbour's footprint
// byte R, lower neighbour's footprint byte D, variant byte V.
TileColours tileColours(const MinimapPalette &palette, quint16 terrain, quint16 graphic,
                        quint8 footprint, quint8 rightFootprint, quint8 lowerFootprint,
                        quint8 variant);
TileColours footprintTileColours(const MinimapPalette &palette, quint16 graphic, quint8 footprint,
                                 quint8 rightFootprint, quint8 lowerFootprint);
TileColours terrainTileColours(const MinimapPalette &palette, quint16 terrain, quint8 variant);

#endif

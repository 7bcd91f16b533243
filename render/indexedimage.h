#ifndef ORVINDEL_RENDER_INDEXEDIMAGE_H
#define ORVINDEL_RENDER_INDEXEDIMAGE_H

#include <QHash>
#include <QImage>

// An 8-bit indexed image whose colour table grows as colours are drawn: each new
// colour takes the next free index, and index 0 is always opaque black.
class IndexedImage : public QImage
{
public:
    IndexedImage(int width, int height);
    ~IndexedImage() override;

    // Paints one pixel, registering the colour on first use; outside the image
    // nothing happens and the colour is not registered.
    void setPixelColour(int x, int y, QRgb colour);

private:
    QHash<QRgb, int> colourMap; // colour as drawn -> colour table index
};

#endif

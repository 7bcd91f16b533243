// The yardstick for orvindel-render's start-up: a program that links QtGui and
// makes one QImage of a minimap's size, and nothing else. Whatever one file's
// run costs beyond this is the renderer's own.

#include <QImage>

int main()
{
    QImage image(324, 324, QImage::Format_Indexed8);
    image.fill(0);
    return image.isNull() ? 1 : 0;
}

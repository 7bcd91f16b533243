#ifndef ORVINDEL_FILES_ARGUMENTNUMBER_H
#define ORVINDEL_FILES_ARGUMENTNUMBER_H

#include <QString>

// The largest side, in pixels, of a picture fitted into a square: the limit of
// orvindel-render's --size and of the thumbnailer's SIZE.
constexpr int largestFittedSide = 4096;

// A whole number in [low, high] given on a command line: true with `value`
// set, or false with `value` untouched.
bool parseNumber(const QString &text, int low, int high, int *value);

#endif

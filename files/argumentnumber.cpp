/*
 * Converts decimal text to an int within inclusive bounds.
 */
#include "files/argumentnumber.h"

bool parseNumber(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    // A failed toInt returns 0, which may lie in range.
    if (!ok || number < low || number > high)
        return false;
    *value = number;
    return true;
}

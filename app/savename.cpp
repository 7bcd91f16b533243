/*
 * Forms a PNG name by cutting the path's text at its last dot.
 */
#include "app/savename.h"

QString suggestedSaveName(const QString &gameFilePath)
{
    const qsizetype dot = gameFilePath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return gameFilePath + QStringLiteral(".png");
    // For "rome.sav", dot is 4, so "rome" is kept.
    return gameFilePath.left(dot) + QStringLiteral(".png");
}

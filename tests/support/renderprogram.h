#ifndef ORVINDEL_TESTS_RENDERPROGRAM_H
#define ORVINDEL_TESTS_RENDERPROGRAM_H

#include "processrun.h"
#include "testfiles.h"

#include <QString>
#include <QStringList>

// The built orvindel-render, run as a user runs it.
inline QString renderProgram()
{
    return QStringLiteral(ORVINDEL_BINARY_DIR "/orvindel-render");
}

// Runs it in the folder to its end.
inline Outcome runRender(const QString &folder, const QStringList &arguments)
{
    return runToEnd(renderProgram(), arguments, folder);
}

#endif

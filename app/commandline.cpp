/*
 * Stores where the raw arguments are and later reads the first from there, or else from Qt's list.
 */
#include "app/commandline.h"

#include "files/pathtext.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
const int *rememberedArgc = nullptr;
char **rememberedArgv = nullptr;
} // namespace

void rememberCommandLine(const int *argc, char **argv)
{
    // Only pointers are kept, so what they point to must outlive later startupArgument calls.
    rememberedArgc = argc;
    rememberedArgv = argv;
}

QString startupArgument()
{
    if (rememberedArgc && rememberedArgv)
        return *rememberedArgc > 1 ? argumentText(rememberedArgv[1]) : QString();
    const QStringList arguments = QCoreApplication::arguments();
    return arguments.size() > 1 ? arguments.at(1) : QString();
}

#ifndef ORVINDEL_APP_COMMANDLINE_H
#define ORVINDEL_APP_COMMANDLINE_H

#include <QString>

// The command line as the system gave it. QCoreApplication::arguments()
// replaces bytes that are not valid UTF-8, so a start-up file with such a name
// could not be opened; main() hands the window the exact arguments instead.
void rememberCommandLine(const int *argc, char **argv);

// The first argument after the program name as argumentText gives it (its
// exact bytes recoverable with argumentBytes), or an empty text when there is
// none. Without a remembered command line, QCoreApplication::arguments().
QString startupArgument();

#endif

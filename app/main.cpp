#include "app/commandline.h"
#include "app/orvindel.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// --help and --version are answered before the application object exists,
// so they need no display.
bool answeredOption(const char *argument)
{
    if (std::strcmp(argument, "--help") == 0) {
        std::fputs("Usage: orvindel [FILE]\n"
                   "Shows the minimap of a Caesar 3 scenario (.map) or saved game (.sav), or of\n"
                   "a scenario (.mapx) or saved game (.svx) of the open engines' newer format,\n"
                   "in a window, opening FILE when it is given.\n"
                   "\n"
                   "Options:\n"
                   "  --help     Displays this help.\n"
                   "  --version  Displays version information.\n"
                   "\n"
                   "Qt's own options (-platform NAME, -display DISPLAY) come before FILE.\n",
                   stdout);
        return true;
    }
    if (std::strcmp(argument, "--version") == 0) {
        std::fputs("orvindel " ORVINDEL_VERSION "\n", stdout);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && answeredOption(argv[1]))
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    // A save past the file-size limit fails with "File too large" instead of
    // killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    rememberCommandLine(&argc, argv);
    int result;
    {
        // The window goes before the application object, as it must.
        Orvindel window;
        window.show();
        result = application.exec();
    }
    return result;
}

#include "app/commandline.h"
#include "app/orvindel.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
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

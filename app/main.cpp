#include "app/orvindel.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    int result;
    {
        // The window goes before the application object, as it must.
        Orvindel window;
        window.show();
        result = application.exec();
    }
    return result;
}

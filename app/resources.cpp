/*
 * A static flag lets only the first call register the resources.
 */
#include "app/resources.h"

#include <QtGlobal>

void initResources()
{
    static bool registered = false;
    if (registered)
        return;
    Q_INIT_RESOURCE(orvindel);
    registered = true;
}

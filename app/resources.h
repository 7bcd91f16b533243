#ifndef ORVINDEL_APP_RESOURCES_H
#define ORVINDEL_APP_RESOURCES_H

// Registers the program's resources (the icon and the licence texts). They are
// compiled into a static library, so they must be pulled in explicitly before
// the first use; repeated calls do no harm.
void initResources();

#endif

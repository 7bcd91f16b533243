#ifndef ORVINDEL_FILES_SYSTEMREASON_H
#define ORVINDEL_FILES_SYSTEMREASON_H

#include <QString>

// The system's words for an errno value, e.g. "No space left on device", safe
// to ask from any thread. A number the system has no words for reads
// "Unknown error N".
QString systemReason(int error);

#endif

/* ZRkit logger library as this project uses it. Declarations only; the
 * virtual tester implements it: loggers get ids, nothing is written. */
#ifndef ZRKIT_LOGGER_H
#define ZRKIT_LOGGER_H

#include "zrapi.h"

extern "C" {

/* Creates a logger named name; its id goes to *loggerId. options: 0. */
ZRAPI_API int LOGGER_CreateLogger(const char* name, int* loggerId, int options);

}

#endif

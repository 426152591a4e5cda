/* Export macro of the virtual tester's C control headers, for C and C++
 * callers alike (zrapi.h defines the same for C++). */
#ifndef ZREMU_EXPORT_H
#define ZREMU_EXPORT_H

#ifndef ZRAPI_API
#if defined(ZRAPI_STATIC)
#define ZRAPI_API
#elif defined(_WIN32) && defined(ZRAPI_BUILDING)
#define ZRAPI_API __declspec(dllexport)
#elif defined(_WIN32)
#define ZRAPI_API __declspec(dllimport)
#else
#define ZRAPI_API __attribute__((visibility("default")))
#endif
#endif

#endif

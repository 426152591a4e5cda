/* Control interface of the virtual tester, for tests and tools (never used by
 * the extension library): reset, tester identity, fault injection, the call
 * journal and handle creation. Other control headers in this folder set up
 * the modelled device under test and scripted analysis results. */
/* Status convention of the control headers (zremu_control.h, zremu_dut.h,
 * zremu_dut_rx.h, zremu_script.h, zremu_waveform.h): a function that can
 * refuse returns int, 0 when it did what it was asked and non-zero when it
 * refused, and a refusal changes nothing. Most refuse with -1 (an argument
 * or setting out of range); the DUT transmitter's functions keep their
 * positive causes 1, 2 and 3 with the reason in ZREMU_DutLastError, and
 * ZREMU_WriteBurstFile passes on the capture-file writer's code, since
 * callers compare these values. Functions that cannot refuse return void;
 * queries return their value (a count, a level, a text) and say what marks
 * "none" (-1, NaN or null). */
#ifndef ZREMU_CONTROL_H
#define ZREMU_CONTROL_H

#ifdef __cplusplus
#include "zrapi.h"
extern "C" {
#else
/* C callers (the example program) hold the handle as an opaque type. */
typedef struct zrapiHndl zrapiHndl;
#include "zremu_export.h"
#endif

/* Puts the whole virtual tester back to its state at load: extension API not
 * initialised, faults, journal, DUT, generator, captures and scripts cleared,
 * tester type 1. */
ZRAPI_API void ZREMU_Reset(void);
/* Tester type that ZREXT_MpsInitialize reports (1 = ZR6050). */
ZRAPI_API void ZREMU_SetTesterType(int testerType);

/* Arms a failure of the named operation ("ZREXT_MpsFinishCapture",
 * "SetTxRx", "Analyze", "LoadSignalFile", "Save", "HT40GetSideBandFrequency",
 * "TIMER_CreateTimer", ...): its next call (everyCall 0) or every call
 * (everyCall 1) returns code with text as the error text: into the handle's
 * errorText for instrument API operations, into ZREXT_GetLastErr for
 * extension API operations. A later arming of the same name replaces it. */
ZRAPI_API void ZREMU_InjectFault(const char* operation, int code, const char* text, int everyCall);
/* Makes the next call of the named operation run out of memory inside the
 * virtual tester (a std::bad_alloc where an armed fault would be returned).
 * The C functions (ZREXT_*, TIMER_*, LOGGER_*) catch it and return their
 * library's internal-failure code (ZREXT_ERR_INTERNAL with a last error text);
 * the handle's C++ methods let it reach their caller, as a real allocation
 * failure inside the instrument API would. */
ZRAPI_API void ZREMU_InjectOutOfMemory(const char* operation);
ZRAPI_API void ZREMU_ClearFaults(void);

/* Journal of calls into link/ operations, oldest first: the last 10000
 * calls, fewer when their texts pass 2 MiB (older ones are dropped, so a
 * long run stays bounded; the storage is taken once, on the first call).
 * Arguments beyond 16384 characters are cut. Texts returned stay valid
 * until the next journalled call. Arguments are
 * "name=value" pairs separated by "; ", arrays as [a,b,c], numbers as %g,
 * texts as they are. */
ZRAPI_API int ZREMU_JournalSize(void);
ZRAPI_API const char* ZREMU_JournalOperation(int index);
ZRAPI_API const char* ZREMU_JournalArguments(int index);
/* Number of journalled calls of the operation. */
ZRAPI_API int ZREMU_JournalCount(const char* operation);
/* Arguments of the last journalled call of the operation, or null. */
ZRAPI_API const char* ZREMU_JournalLast(const char* operation);
ZRAPI_API void ZREMU_ClearJournal(void);

/* A new handle connected to the virtual tester, and its release. */
ZRAPI_API zrapiHndl* ZREMU_CreateHandle(void);
ZRAPI_API void ZREMU_DestroyHandle(zrapiHndl* hndl);

#ifdef __cplusplus
}
#endif

#endif

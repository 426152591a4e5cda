/* C++ only: the queue holds the instrument API's C++ result objects.
 * Scripted analysis results of the virtual tester, for tests of code that
 * consumes results (the extension library's engine) without depending on the
 * analyses themselves. Each entry answers one later Analyze call of any
 * handle, in queue order, whatever analysis is selected: a result object, no
 * result at all, or a failure. While the queue is empty, Analyze analyses
 * the samples. ZREMU_Reset empties the queue. */
/* Status: 0 done, non-zero refused with nothing changed; the convention of
 * every control header is spelled out in zremu_control.h. */
#ifndef ZREMU_SCRIPT_H
#define ZREMU_SCRIPT_H

#include "zrapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Queues a result object, of any result class, created with new. The
 * virtual tester owns it from now on: the answering Analyze puts it in the
 * handle's currentResult (deleting the previous result) and returns 0. A null
 * result makes that Analyze return 0 and leave currentResult null. */
ZRAPI_API void ZREMU_ScriptResult(zrapiResult* result);
/* Queues a failure: the answering Analyze returns code (non-zero) with text
 * in the handle's errorText and leaves currentResult null. */
ZRAPI_API void ZREMU_ScriptFailure(int code, const char* text);
/* Entries not yet used. */
ZRAPI_API int ZREMU_ScriptPending(void);
/* Drops the entries not yet used. */
ZRAPI_API void ZREMU_ClearScript(void);

#ifdef __cplusplus
}
#endif

#endif

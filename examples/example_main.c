/* The main job for now: start the extension library on a virtual tester,
 * show the library's and the tester's versions and the timer report, and
 * stop again. Exits 0 when every step worked, 1 otherwise. */
#include <stdio.h>

#include "control/zremu_control.h"
#include "zr6050ext/zr6050ext.h"

int main(void) {
  char version[256];
  int code;
  zrapiHndl* hndl = ZREMU_CreateHandle();
  if (hndl == NULL) {
    fprintf(stderr, "Cannot connect to the virtual tester\n");
    return 1;
  }

  code = ZR6050EXT_Init(hndl);
  if (code != 0) {
    fprintf(stderr, "ZR6050EXT_Init failed with %d: %s", code, ZR6050EXT_GetLastErr());
    ZREMU_DestroyHandle(hndl);
    return 1;
  }

  code = ZR6050EXT_GetVersion(version, (int)sizeof version);
  if (code == 0) {
    printf("%s", version);
  } else {
    fprintf(stderr, "ZR6050EXT_GetVersion failed with %d: %s", code, ZR6050EXT_GetLastErr());
  }

  ZR6050EXT_ReportTimerDurations();

  if (ZR6050EXT_Terminate() != 0) {
    fprintf(stderr, "ZR6050EXT_Terminate failed: %s", ZR6050EXT_GetLastErr());
    code = 1;
  }
  ZREMU_DestroyHandle(hndl);
  return code == 0 ? 0 : 1;
}

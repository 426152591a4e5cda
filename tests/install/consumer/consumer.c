/* Starts the installed library on a virtual tester and prints its version:
 * exit status 0 when it runs, 1 otherwise. */
#include <stdio.h>

#include "control/zremu_control.h"
#include "zr6050ext/zr6050ext.h"

int main(void) {
  char version[256];
  zrapiHndl* hndl = ZREMU_CreateHandle();
  int ok = hndl != NULL && ZR6050EXT_Init(hndl) == 0 &&
           ZR6050EXT_GetVersion(version, (int)sizeof version) == 0;
  if (ok) printf("%s", version);
  ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl);
  return ok ? 0 : 1;
}

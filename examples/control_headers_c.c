/* Every control header a C program needs, compiled as C (C11, the project's
 * warnings): the build fails when one of them needs C++. zremu_script.h is
 * C++ only and not included. */
#include "control/zremu_capture.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "control/zremu_dut_rx.h"
#include "control/zremu_waveform.h"
#include "zr6050ext/zr6050ext.h"

/* One use of a type of each header, so that none is included for nothing. */
int zr6050_control_headers_compile_as_c(void) {
  ZREMU_DutTransmitter transmitter;
  ZREMU_DutReceiverConfig receiver;
  ZREMU_BurstShape shape;
  (void)transmitter;
  (void)receiver;
  (void)shape;
  return (int)sizeof(zrapiCapture*) + (int)sizeof(zrapiHndl*);
}

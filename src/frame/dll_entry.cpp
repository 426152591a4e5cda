// Entry point of zr6050ext.dll. Each subsystem's state is an object at
// namespace scope (frame_state.cpp and its siblings): the C runtime's DLL
// start-up constructs them
// before this routine sees DLL_PROCESS_ATTACH and destroys them after
// DLL_PROCESS_DETACH, so there is nothing left to do here for any reason
// code, and the loader is always told that the DLL is ready.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

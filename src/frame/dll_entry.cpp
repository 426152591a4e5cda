// Entry point of zr6050ext.dll. The library context is an object at namespace
// scope (library_context.cpp): the C runtime's DLL start-up constructs it
// before this routine sees DLL_PROCESS_ATTACH and destroys it after
// DLL_PROCESS_DETACH, so there is nothing left to do here for any reason
// code, and the loader is always told that the DLL is ready.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

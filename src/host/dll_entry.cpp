// The Windows library entry point: every notification succeeds and nothing
// happens here; all set-up waits for Initialize.
#include <windows.h>

extern "C" BOOL WINAPI DllEntry(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}

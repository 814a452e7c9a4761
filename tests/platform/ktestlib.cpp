// A test library: logs its entry point's calls to $KTESTLIB_LOG, fails its
// attach when $KTESTLIB_FAIL is set, and at detach waits for a thread that
// loads and frees the library named by $KTESTLIB_DETACH_LOADS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
int anchor;
}

DLLEXPORT BOOL WINAPI DllEntryPoint(HINSTANCE self, DWORD reason, LPVOID) {
  if (const char* log = getenv("KTESTLIB_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s %lx\n", reason == DLL_PROCESS_ATTACH ? "attach" : reason == DLL_PROCESS_DETACH ? "detach" : "other",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(self)));
      std::fclose(f);
    }
  }
  const char* other = getenv("KTESTLIB_DETACH_LOADS");
  if (reason == DLL_PROCESS_DETACH && other) {
    std::thread t([other] {
      if (HMODULE h = LoadLibraryA(other)) FreeLibrary(h);
    });
    t.join();
  }
  return reason == DLL_PROCESS_ATTACH && getenv("KTESTLIB_FAIL") ? FALSE : TRUE;
}

DLLEXPORT int ktest_answer(void) { return 42; }
DLLEXPORT const void* ktest_anchor(void) { return &anchor; }

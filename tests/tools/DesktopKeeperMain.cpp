// twdesktop.exe: uses the desktop and waits until it is ended.
//
// Wine closes a desktop, and so ends its desktop process (explorer.exe
// /desktop), a second after the last program that used it has gone, and
// starts a new desktop process for the next program that needs one. Every test
// program that loads user32 would pay for that start (about a third of a
// processor-second). run-tests.sh keeps one of these in each of its prefixes for
// the whole run, as a Windows session keeps its shell.

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (!GetDesktopWindow()) return 1;
  Sleep(INFINITE);
  return 0;
}

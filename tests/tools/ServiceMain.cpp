// twservice.exe: a service that does nothing but run until it is told to stop,
// so tests have a real running service to stop and delete. It ends by itself
// after five minutes, so a test that fails half-way leaves nothing running.
// "--stop-delay=MS" on its command line keeps it stop-pending that long once
// told to stop, as a service that cleans up before it ends.

#include <windows.h>

#include <cwchar>
#include <string_view>

#include "base/Handles.h"

namespace {

SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
SERVICE_STATUS gStatus{};
HANDLE gStopEvent = nullptr;
DWORD gStopDelayMs = 0;

void Report(DWORD state) {
  gStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  gStatus.dwCurrentState = state;
  gStatus.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  gStatus.dwWaitHint = state == SERVICE_STOP_PENDING ? 1000 : 0;
  SetServiceStatus(gStatusHandle, &gStatus);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING);
    SetEvent(gStopEvent);
  }
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  gStatusHandle = RegisterServiceCtrlHandlerExW(L"", &Handler, nullptr);
  if (!gStatusHandle) return;
  Report(SERVICE_RUNNING);
  if (WaitForSingleObject(gStopEvent, 5 * 60 * 1000) == WAIT_OBJECT_0) Sleep(gStopDelayMs);
  Report(SERVICE_STOPPED);
}

}  // namespace

int wmain() {
  const std::wstring_view line = GetCommandLineW();
  constexpr std::wstring_view delay = L"--stop-delay=";
  if (const size_t at = line.find(delay); at != std::wstring_view::npos)
    gStopDelayMs = wcstoul(line.data() + at + delay.size(), nullptr, 10);
  TUniqueKernelHandle stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  gStopEvent = stopEvent.Get();
  wchar_t name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}

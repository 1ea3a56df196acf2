/*
 * Supplies the pop-up protocol's pieces: the registered message, a window's rule key, handles
 * taken from message parameters and the program folder. THookInstaller binds the installer DLL
 * from that folder once and sets the hook for the coordinator's window through its entry. It also
 * starts the 64-bit companion and broadcasts stop.
 */
#include "protection/PopWndProtocol.h"

#include <shellapi.h>

#include <system_error>

#include "base/FileUtils.h"
#include "base/SysInfo.h"

UINT PopWndMonitorMessage() {
  // Registered once per process; the same name yields the same number in every process, so both
  // sides agree.
  static const UINT message = RegisterWindowMessageW(NonLocalizable::PopWndMonitorMessage);
  return message;
}

void FillPopWinInfo(HWND wnd, TPopWinInfo& info) {
  // Rules are keyed by at most 99 characters of class and title.
  wchar_t text[100] = {};
  const int classLength = GetClassNameW(wnd, text, 100);
  info.WinClass.assign(text, classLength > 0 ? classLength : 0);
  text[0] = L'\0';
  // The window's own text, read without a message to its thread: the
  // coordinator never waits for another thread, its own program's included.
  const int titleLength = InternalGetWindowText(wnd, text, 100);
  info.Title.assign(text, titleLength > 0 ? titleLength : 0);
  RECT r{};
  if (GetWindowRect(wnd, &r)) {
    info.width = r.right - r.left;
    info.height = r.bottom - r.top;
  } else {
    info.width = info.height = 0;
  }
}

HWND WindowFromParam(LPARAM param) {
  // Keeps the low 32 bits, zero-extended: 0x0000000100010234 gives 0x10234.
  return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(static_cast<uint32_t>(param)));
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the name was truncated, so the buffer doubles (260,
    // 520, ...) and the call repeats.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // With no backslash, npos+1 wraps to 0 and the folder is empty.
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

bool THookInstaller::Bind() {
  if (FSetCBTHook) return true;
  // By its full path: a bare name would also find a planted copy elsewhere on the search path.
  if (FFolder.empty()) return false;
  const std::wstring file = FFolder + NonLocalizable::HookInstallerFile;
  HMODULE installer = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!installer) return false;
  auto entry = reinterpret_cast<TSetCBTHook>(
      reinterpret_cast<void*>(GetProcAddress(installer, NonLocalizable::HookInstallerEntry)));
  // Freed on failure so nothing stays loaded and the next call tries again.
  if (!entry) {
    FreeLibrary(installer);
    return false;
  }
  FSetCBTHook = entry;
  return true;
}

std::wstring THookInstaller::CompanionRunner() { return GetWindowsDir() + L"\\system32\\rundll32.exe"; }

std::wstring THookInstaller::CompanionParameters(const std::wstring& programFolder) {
  std::wstring folder = programFolder;
  // Dropped so the joined path has one backslash; the result reads "<folder>\<companion>",<entry>,
  // which is rundll32's file,entry form.
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  const std::string entry = NonLocalizable::HookInstallerEntry;
  return L"\"" + folder + L"\\" + NonLocalizable::HookCompanionFile + L"\"," +
         std::wstring(entry.begin(), entry.end());
}

namespace {

// The system's own text for an error code.
std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  // Falls back to a numbered text; the system's text ends in a line break, which is trimmed below.
  std::string message = n && text ? std::string(text, n) : "System error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

}  // namespace

void THookInstaller::Install(HWND coordinator) {
  if (!Bind()) return;
  SetHook(coordinator);
  StartCompanion();
}

void THookInstaller::SetHook(HWND coordinator) {
  if (!Bind()) return;
  const DWORD code = FSetCBTHook(coordinator);
  // A non-zero return is the installer's error code.
  if (code != 0) throw std::system_error(static_cast<int>(code), std::system_category(), SystemMessage(code));
}

void THookInstaller::StartCompanion() {
  if (Is64BitWindows)
    ShellExecuteW(nullptr, nullptr, CompanionRunner().c_str(), CompanionParameters(FFolder).c_str(), nullptr,
                  SW_HIDE);
}

void THookInstaller::Stop() {
  if (!Bind()) return;
  // Broadcast, so listening windows in every process get the stop code.
  PostMessageW(HWND_BROADCAST, PopWndMonitorMessage(), PopWndStop, 0);
}

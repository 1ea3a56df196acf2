// Stands in for the updater RivuDudevo.exe: writes the argument text it was
// started with (UTF-8) to RivuDudevo-args.txt beside itself and exits.

#include <windows.h>

#include <string>

// Writes the UTF-8 form of the command-line text it was started with into RivuDudevo-args.txt in
// the executable's own folder, then exits with 0, or with 1 when the temporary file cannot be
// created or the rename fails. The conversion calls WideCharToMultiByte twice: once to learn the
// byte count and once to fill a buffer of that size. An empty command line gives an empty file.
// The text goes to a ".tmp" file first and is moved over the target afterwards, so the target name
// appears only once the whole text is written and the handle is closed.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmdLine, int) {
  wchar_t exe[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring file(exe, n);
  file = file.substr(0, file.find_last_of(L'\\') + 1) + L"RivuDudevo-args.txt";
  const std::wstring args = cmdLine ? cmdLine : L"";
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, args.c_str(), static_cast<int>(args.size()), nullptr, 0, nullptr,
                                       nullptr),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, args.c_str(), static_cast<int>(args.size()), utf8.data(),
                      static_cast<int>(utf8.size()), nullptr, nullptr);
  const std::wstring temp = file + L".tmp";
  HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(f, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(f);
  return MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

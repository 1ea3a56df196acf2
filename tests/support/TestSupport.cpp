#include "tests/support/TestSupport.h"

#include <objbase.h>
#include <shlwapi.h>

#include "app/sys/Handles.h"
#include "app/sys/SysUtils.h"

std::wstring NewGuidText() {
  GUID g;
  CoCreateGuid(&g);
  wchar_t buf[64];
  StringFromGUID2(g, buf, 64);
  return buf;
}

TTempDir::TTempDir() {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  FPath = IncludeTrailingBackslash(tmp) + L"tw-" + NewGuidText() + L"\\";
  CreateDirectoryW(FPath.c_str(), nullptr);
}

TTempDir::~TTempDir() { ShellDeletePath(FPath.substr(0, FPath.size() - 1)); }

TTestRegKey::TTestRegKey() : FSubKey(L"Software\\TidewellTest\\" + NewGuidText()) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, FSubKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (key) RegCloseKey(key);
}

TTestRegKey::~TTestRegKey() { RegDeleteTreeW(HKEY_CURRENT_USER, FSubKey.c_str()); }

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
  TUniqueKernelHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD written = 0;
  return WriteFile(f.Get(), data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

bool WriteTextFile(const std::wstring& path, const std::string& utf8) {
  return WriteFileBytes(path, utf8.data(), utf8.size());
}

std::wstring ExeDir() {
  wchar_t buf[MAX_PATH];
  GetModuleFileNameW(nullptr, buf, MAX_PATH);
  PathRemoveFileSpecW(buf);
  return IncludeTrailingBackslash(buf);
}

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

bool RemoveTree(const std::wstring& folder) {
  const std::wstring dir = IncludeTrailingBackslash(folder);
  WIN32_FIND_DATAW fd;
  TUniqueFindHandle find(FindFirstFileExW((dir + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
  if (find) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = dir + name;
      const bool isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (isDir && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(path);
      } else if (isDir) {
        RemoveDirectoryW(path.c_str());
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find.Get(), &fd));
    find.Close();
  }
  return RemoveDirectoryW(dir.c_str()) || GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES;
}

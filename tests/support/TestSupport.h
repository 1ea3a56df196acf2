#pragma once
// Shared test fixtures: a fresh temporary folder and a private registry key per test.

#include <windows.h>

#include <string>

// A new empty folder under the temporary directory, removed with its contents afterwards.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::wstring& Path() const { return FPath; }  // with a trailing backslash
  std::wstring operator/(const std::wstring& name) const { return FPath + name; }

private:
  std::wstring FPath;
};

// HKCU\Software\TidewellTest\<GUID>, deleted afterwards.
class TTestRegKey {
public:
  TTestRegKey();
  ~TTestRegKey();
  TTestRegKey(const TTestRegKey&) = delete;
  TTestRegKey& operator=(const TTestRegKey&) = delete;
  const std::wstring& SubKey() const { return FSubKey; }  // below HKEY_CURRENT_USER

private:
  std::wstring FSubKey;
};

std::wstring NewGuidText();
// Writes bytes to a file; true on success.
bool WriteFileBytes(const std::wstring& path, const void* data, size_t size);
bool WriteTextFile(const std::wstring& path, const std::string& utf8);
// The folder of the running test program, with a trailing backslash.
std::wstring ExeDir();
std::string Narrow(const std::wstring& w);
// Deletes a folder's files and sub-folders and then the folder, without
// following folder links; true when it is gone.
bool RemoveTree(const std::wstring& folder);

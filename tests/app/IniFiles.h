#pragma once
// Writing and reading the UTF-16LE text files (with byte-order mark) that the
// program's INI files are.

#include <string>

#include "tests/support/TestSupport.h"

// Writes text as UTF-16LE with a byte-order mark; "\n" becomes CR LF.
inline bool WriteUtf16File(const std::wstring& path, const std::wstring& text) {
  std::wstring body = L"\xFEFF";
  for (wchar_t c : text) {
    if (c == L'\n') body += L'\r';
    body += c;
  }
  return WriteFileBytes(path, body.data(), body.size() * sizeof(wchar_t));
}

// The raw bytes of a file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::wstring& path) {
  TUniqueKernelHandle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  if (!f) return {};
  std::string bytes(GetFileSize(f.Get(), nullptr), '\0');
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

// A UTF-16LE file with its byte-order mark as text (without the mark); empty otherwise.
inline std::wstring ReadUtf16File(const std::wstring& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
    return {};
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

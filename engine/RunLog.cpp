#include "engine/RunLog.h"

#include <shlobj.h>

#include <cstdio>

#include "base/FileUtils.h"

namespace {

std::wstring Stamp(const SYSTEMTIME& t, const wchar_t* format) {
  wchar_t buf[64];
  swprintf(buf, 64, format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buf;
}

std::wstring VersionOf(const std::wstring& file) {
  TFixedFileInfo info{};
  GetFixedFileInfo(file, info);
  if (info.dwSignature != 0xFEEF04BD) return L"unknown";
  // The same order as the program's about box shows.
  return std::to_wstring(info.wFileVersionLS) + L"." + std::to_wstring(info.wFileVersionMS) + L"." +
         std::to_wstring(info.wProductVersionLS) + L"." + std::to_wstring(info.wProductVersionMS);
}

}  // namespace

TRunLog::TRunLog(const std::wstring& folder, const std::wstring& kind) {
  const std::wstring dir = IncludeTrailingBackslash(folder);
  const int made = SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring base = dir + kind + L"-" + Stamp(now, L"%04u%02u%02u-%02u%02u%02u");
  for (int n = 1; n < 100 && !FFile; ++n) {
    FPath = n == 1 ? base + L".log" : base + L"-" + std::to_wstring(n) + L".log";
    FFile.Set(CreateFileW(FPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
    if (!FFile && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!FFile) FPath.clear();
}

std::wstring TRunLog::DefaultFolder() {
  wchar_t buf[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return IncludeTrailingBackslash(buf) + L"Tidewell\\Logs\\";
}

void TRunLog::Head(const std::wstring& program, const std::wstring& database) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  Line(L"Date: " + Stamp(now, L"%04u-%02u-%02u %02u:%02u:%02u"));
  Line(L"Program: " + program + L" " + VersionOf(program));
  std::wstring db = L"Rule database: " + database;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(database.c_str(), GetFileExInfoStandard, &data)) {
    SYSTEMTIME utc, local;
    FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    db += L" (version of " + Stamp(local, L"%04u-%02u-%02u %02u:%02u:%02u") + L", " +
          std::to_wstring((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) + L" bytes)";
  } else {
    db += L" (missing)";
  }
  Line(db);
}

void TRunLog::Line(const std::wstring& text) {
  if (!FFile) return;
  const std::wstring line = text + L"\r\n";
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), n, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(FFile.Get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

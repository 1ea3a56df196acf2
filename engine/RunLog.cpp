/*
 * Writes one text log per run. The constructor makes the log folder and opens a new file named by
 * kind and local start time. Head writes the date, the program's version and the rule database's
 * state, and Line appends each text as one UTF-8 line ending in CRLF. When no file could be
 * opened, Ok() is false, Path() is empty and every Line call does nothing. AdTypeName,
 * ItemRegistryKey and ItemLine turn a found item into the text of one such line.
 */
#include "engine/RunLog.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "base/FileUtils.h"
#include "engine/VexaRegistry.h"

namespace {

std::wstring Stamp(const SYSTEMTIME& t, const wchar_t* format) {
  wchar_t buf[64];
  swprintf(buf, 64, format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buf;
}

std::wstring VersionOf(const std::wstring& file) {
  TFixedFileInfo info{};
  GetFixedFileInfo(file, info);
  // The structure starts zeroed, so without the expected signature it was not filled and no
  // numbers are shown.
  if (info.dwSignature != 0xFEEF04BD) return L"unknown";
  // The same order as the program's about box shows.
  return std::to_wstring(info.wFileVersionLS) + L"." + std::to_wstring(info.wFileVersionMS) + L"." +
         std::to_wstring(info.wProductVersionLS) + L"." + std::to_wstring(info.wProductVersionMS);
}

// Widens byte by byte, which holds for the ASCII names AdTypeName returns.
std::wstring WideAscii(const char* s) { return std::wstring(s, s + std::strlen(s)); }

}  // namespace

TRunLog::TRunLog(const std::wstring& folder, const std::wstring& kind) {
  const std::wstring dir = IncludeTrailingBackslash(folder);
  const int made = SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
  // An existing folder is fine; any other failure leaves the log without a file, so Ok() stays
  // false.
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring base = dir + kind + L"-" + Stamp(now, L"%04u%02u%02u-%02u%02u%02u");
  // CREATE_NEW refuses a name that exists, so runs in the same second try base.log, then
  // base-2.log, up to base-99.log; any error other than an existing file ends the search.
  for (int n = 1; n < 100 && !FFile; ++n) {
    FPath = n == 1 ? base + L".log" : base + L"-" + std::to_wstring(n) + L".log";
    FFile.Set(CreateFileW(FPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
    if (!FFile && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  // This keeps Path() from naming a file that was never made.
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
    // The size joins the two 32-bit halves: high 1 and low 0 give 4294967296 bytes.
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
  // The first call asks for the UTF-8 length and the second fills a buffer of exactly that length;
  // each line goes straight to the file on its own call.
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), n, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(FFile.Get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

const char* AdTypeName(TADType type) {
  switch (type) {
    case adApp: return "adApp";
    case adLnk: return "adLnk";
    case adDesktopNameSpace: return "adDesktopNameSpace";
    case adComptureNameSpace: return "adComptureNameSpace";
    case adHomepage: return "adHomepage";
    case adService: return "adService";
    case adIconHandler: return "adIconHandler";
  }
  return "unknown";
}

std::wstring ItemRegistryKey(const TLnkItem& item) {
  if (auto* ns = dynamic_cast<const TAdNameSpace*>(&item)) return RootKeyToName(ns->RootKey) + L"\\" + ns->Key;
  if (auto* hp = dynamic_cast<const TAdHomePage*>(&item)) return RootKeyToName(hp->RootKey) + L"\\" + hp->Key;
  return {};
}

// For a home page in category 2 this gives "[2] adHomepage: title (root\key = url)", then "; " and
// the file name when it differs from the title, and " [not selected]" when unchecked.
std::wstring ItemLine(int32_t categoryIndex, const TLnkItem& item) {
  std::wstring line = L"[" + std::to_wstring(categoryIndex) + L"] " + WideAscii(AdTypeName(item.AdType)) + L": " + item.DisplayName;
  std::wstring where;
  if (auto* hp = dynamic_cast<const TAdHomePage*>(&item)) where = ItemRegistryKey(item) + L" = " + hp->url;
  else if (!ItemRegistryKey(item).empty()) where = ItemRegistryKey(item);
  else if (auto* sv = dynamic_cast<const TAdService*>(&item)) where = sv->ServiceInfo.ServiceName;
  if (!item.FileName.empty() && item.FileName != item.DisplayName) where += (where.empty() ? L"" : L"; ") + item.FileName;
  if (!where.empty()) line += L" (" + where + L")";
  if (!item.Checked) line += L" [not selected]";
  return line;
}

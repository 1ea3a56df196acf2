/*
 * Writes one timestamped line per protection block to one of three log files chosen by kind, and
 * raises the matching counter in the configuration. RecordBlock picks the counter and the
 * localised prefix; WriteBlockLog stamps the line through BlockLogLine, converts it to UTF-8 and
 * appends it to the file.
 */
#include "app/BlockLog.h"

#include "app/Config.h"
#include "app/LangTexts.h"
#include "base/Handles.h"
#include "base/SysUtils.h"

namespace {

// The kind is an index into this list; RecordBlock passes the TMonitorLogType value itself.
const wchar_t* const LogFiles[] = {L"process.log", L"file.log", L"popwnd.log"};

std::wstring DatePart(const SYSTEMTIME& time, DWORD flags, bool date) {
  wchar_t buf[128];
  const int n = date ? GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, flags, &time, nullptr, buf, 128, nullptr)
                     : GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, flags, &time, nullptr, buf, 128);
  // The returned count includes the terminating null, hence n - 1; a failed call gives an empty
  // part.
  return n > 0 ? std::wstring(buf, n - 1) : std::wstring();
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring BlockLogFolder() { return IncludeTrailingBackslash(AppDataDir) + L"Tidewell\\"; }

std::wstring BlockLogPath(int kind, const std::wstring& folder) {
  if (kind < 0 || kind >= static_cast<int>(std::size(LogFiles))) return {};
  return IncludeTrailingBackslash(folder) + LogFiles[kind];
}

std::wstring BlockLogLine(const SYSTEMTIME& time, const std::wstring& text) {
  std::wstring stamp = DatePart(time, DATE_SHORTDATE, true);
  // Only an exact midnight, milliseconds included, drops the time part.
  if (time.wHour != 0 || time.wMinute != 0 || time.wSecond != 0 || time.wMilliseconds != 0)
    stamp += L" " + DatePart(time, 0, false);
  return stamp + L"    " + text + L"\r\n";
}

void WriteBlockLog(int kind, const std::wstring& text, const std::wstring& folder) {
  const std::wstring path = BlockLogPath(kind, folder);
  if (path.empty()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string line = ToUtf8(BlockLogLine(now, text));
  // The folder is never made here: without it the line is lost.
  TUniqueKernelHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // The open appends and creates a missing file but not a missing folder, and shares reading so
  // the log page can read meanwhile; a failed open drops the line.
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// A type other than these three changes no counter and logs nothing.
void RecordBlock(TConfig& config, TMonitorLogType type, const std::wstring& msg, const std::wstring& folder) {
  switch (type) {
    case mltProcess:
      ++config.appBlockTimes;
      WriteBlockLog(type, Tr(LangText::AppBlockLog) + msg, folder);
      break;
    case mltFile:
      ++config.fileBlockTimes;
      WriteBlockLog(type, Tr(LangText::ShortcutLog) + msg, folder);
      break;
    case mltPopWnd:
      ++config.wndBlockTimes;
      WriteBlockLog(type, Tr(LangText::PopWndLog) + msg, folder);
      break;
  }
}

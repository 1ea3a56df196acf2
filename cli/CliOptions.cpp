/*
 * Turns the console scanner's argument list into one TCliOptions. Each switch sets a flag or takes
 * the arguments after it, and the first unusable argument stops parsing with Error set. After the
 * loop the flags are checked together, so exactly one job is chosen and /report and /all appear
 * only beside the jobs that accept them.
 */
#include "cli/CliOptions.h"

#include "base/TextUtils.h"

const wchar_t CliUsage[] =
    L"usage: TidewellScan /scan [/report FILE] | /clean [/all] [/noreboot] [/report FILE] | "
    L"/quarantine [/report FILE] | /restore RUN [ITEM] | /purge RUN|/all";

namespace {
bool IsSwitch(const std::wstring& a) { return a.size() >= 2 && (a[0] == L'/' || a[0] == L'-'); }
}  // namespace

TCliOptions ParseCliArgs(const std::vector<std::wstring>& args) {
  TCliOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a.size() < 2 || (a[0] != L'/' && a[0] != L'-')) {
      o.Error = L"unexpected argument: " + a;
      return o;
    }
    const std::wstring name = LowerCase(a.substr(1));
    if (name == L"scan") {
      o.Scan = true;
    } else if (name == L"clean") {
      o.Clean = true;
    } else if (name == L"all") {
      o.All = true;
    } else if (name == L"noreboot") {
      o.NoReboot = true;
    } else if (name == L"quarantine") {
      o.Quarantine = true;
    } else if (name == L"restore" || name == L"purge") {
      (name == L"restore" ? o.Restore : o.Purge) = true;
      // With "/purge /all", Run stays empty, which asks the caller to purge every run. Consuming
      // the /all here keeps it from setting All, which is allowed only with /clean.
      if (i + 1 < args.size() && name == L"purge" && IsSwitch(args[i + 1]) &&
          LowerCase(args[i + 1].substr(1)) == L"all") {
        ++i;
        continue;
      }
      if (i + 1 >= args.size() || args[i + 1].empty() || IsSwitch(args[i + 1])) {
        o.Error = L"/" + name + (name == L"restore" ? L" needs a run" : L" needs a run or /all");
        return o;
      }
      o.Run = args[++i];
      // Only /restore takes an optional item number after its run. It must be a whole positive
      // decimal: "12" gives Item 12, while "0", "12x" or "-3" are refused.
      if (name == L"restore" && i + 1 < args.size() && !IsSwitch(args[i + 1])) {
        const std::wstring& item = args[++i];
        wchar_t* end = nullptr;
        const long n = wcstol(item.c_str(), &end, 10);
        if (item.empty() || *end || n <= 0 || n > 0x7fffffff) {
          o.Error = L"not an item number: " + item;
          return o;
        }
        o.Item = static_cast<int32_t>(n);
      }
    } else if (name == L"report") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        o.Error = L"/report needs a file name";
        return o;
      }
      o.ReportFile = args[++i];
    } else {
      o.Error = L"unknown switch: " + a;
      return o;
    }
  }
  // Each bool adds as 0 or 1, so jobs counts the job switches given. "/scan /clean" gives 2 and is
  // refused.
  const int jobs = o.Scan + o.Clean + o.Quarantine + o.Restore + o.Purge;
  if (jobs == 0) o.Error = L"nothing to do: give /scan, /clean, /quarantine, /restore or /purge";
  else if (jobs > 1) o.Error = L"give one of /scan, /clean, /quarantine, /restore and /purge";
  else if (!o.ReportFile.empty() && (o.Restore || o.Purge)) o.Error = L"/report goes with /scan, /clean or /quarantine";
  else if (o.All && !o.Clean) o.Error = L"/all only goes with /clean";
  return o;
}

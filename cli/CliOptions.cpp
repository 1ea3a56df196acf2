#include "cli/CliOptions.h"

#include "base/TextUtils.h"

const wchar_t CliUsage[] =
    L"usage: TidewellScan /scan [/report FILE] | /clean [/all] [/noreboot] [/report FILE]";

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
  if (!o.Scan && !o.Clean) o.Error = L"nothing to do: give /scan or /clean";
  else if (o.Scan && o.Clean) o.Error = L"give either /scan or /clean";
  else if (o.All && !o.Clean) o.Error = L"/all only goes with /clean";
  return o;
}

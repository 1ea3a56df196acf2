#include "app/MakerLinks.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

bool OpenMailTo(const wchar_t* address) {
  const std::wstring target = std::wstring(L"mailto:") + address;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

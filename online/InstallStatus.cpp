/*
 * Reports one installation to a statistics service and keeps the installation's identity in the
 * registry. PostInstallStatus builds a URL-encoded form from product id, version and GUID and
 * posts it on a worker thread with short time-outs; the caller learns only whether the thread
 * started. GetInstallGuid reads the stored GUID or makes and stores a new one, giving later
 * reports the same identity when storing succeeded.
 */
#include "online/InstallStatus.h"

#include <windows.h>

#include <objbase.h>

#include "base/Handles.h"
#include "base/SysUtils.h"
#include "online/HttpClient.h"
#include "online/UiThreadCall.h"
#include "online/UploadThread.h"

namespace {

constexpr DWORD StatisticsTimeoutMs = 5000;
constexpr wchar_t StatisticsPath[] = L"/install_statistics/index.php?p=install_statistics";

// Form encoding of the UTF-8 bytes: letters, digits and - _ . * pass, a space becomes '+', any
// other byte becomes %XX in upper-case hex, so "1.2 b" gives "1.2+b" and "é" gives "%C3%A9".
std::string FormEncode(const std::wstring& value) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Utf8(value)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

// On 64-bit Windows the 64-bit registry view is used whatever the process's own bitness, so 32-bit
// and 64-bit builds share one GUID.
REGSAM ViewFlag() { return Is64BitWindows ? KEY_WOW64_64KEY : 0; }

}  // namespace

std::string InstallStatusForm(int productId, const std::wstring& version, const std::wstring& guid) {
  return "product_ver=" + FormEncode(version) + "&product_id=" + FormEncode(std::to_wstring(productId)) +
         "&gu_id=" + FormEncode(guid);
}

bool PostInstallStatus(int productId, const std::wstring& version, const std::wstring& guid,
                       const std::wstring& newsAddress) {
  if (newsAddress.empty()) return false;
  std::wstring base = newsAddress;
  while (!base.empty() && base.back() == L'/') base.pop_back();
  THttpRequest request;
  request.Method = L"POST";
  request.Url = base + StatisticsPath;
  request.Agent = OnlineUserAgent;
  // The service has always been sent this content type with its trailing blank.
  request.Headers = L"Content-Type: application/x-www-form-urlencoded \r\n";
  request.Body = InstallStatusForm(productId, version, guid);
  request.TimeoutMs = StatisticsTimeoutMs;
  // The whole reply gets 15 seconds, three times each single time-out.
  request.DeadlineMs = 3 * StatisticsTimeoutMs;
  request.MaxReply = 64 * 1024;
  // The lambda holds its own copy of the request, so the worker needs nothing from this call after
  // it returns; the outcome is only logged, a 4xx or 5xx status counting as failure.
  return StartWorkerThread([request] {
    const THttpReply reply = HttpRequest(request);
    if (!reply.Ok || reply.Status >= 400) DebugLog(L"Installation report failed: %lu/%lu", reply.Error, reply.Status);
  });
}

std::wstring GetInstallGuid(const std::wstring& keyGuid, const std::wstring& valueName) {
  const std::wstring keyPath = L"CLSID\\" + keyGuid;
  {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ | ViewFlag(), &raw) == ERROR_SUCCESS) {
      TUniqueHKey key(raw);
      wchar_t buf[256] = {};
      // One character less than the buffer, so the last element stays zero and the text returned
      // below ends even when the stored value has no terminator.
      DWORD size = sizeof(buf) - sizeof(wchar_t), type = 0;
      if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
              ERROR_SUCCESS &&
          (type == REG_SZ || type == REG_EXPAND_SZ) && buf[0] != L'\0')
        return buf;
    }
  }
  GUID guid{};
  wchar_t text[64] = {};
  // StringFromGUID2 writes the braced 38-character form and its terminator, which fits in 64.
  if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, static_cast<int>(std::size(text))) == 0) return {};
  HKEY raw = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | ViewFlag(), nullptr, &raw,
                      nullptr) == ERROR_SUCCESS) {
    TUniqueHKey key(raw);
    const std::wstring value = text;
    // The size counts the terminating zero along with the characters.
    RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  // Returned even when storing failed, in which case the next call makes a different GUID.
  return text;
}

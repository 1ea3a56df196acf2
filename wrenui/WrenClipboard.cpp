#include "wrenui/WrenClipboard.h"

namespace {

// Open for the life of the object. Another program may hold the clipboard
// for a moment, so opening is tried a few times.
class TClipboardLock {
public:
  explicit TClipboardLock(HWND owner) {
    for (int i = 0; i < 5 && !FOpen; ++i) {
      FOpen = OpenClipboard(owner) != FALSE;
      if (!FOpen) Sleep(10);
    }
  }
  ~TClipboardLock() {
    if (FOpen) CloseClipboard();
  }
  TClipboardLock(const TClipboardLock&) = delete;
  TClipboardLock& operator=(const TClipboardLock&) = delete;
  bool Open() const { return FOpen; }

private:
  bool FOpen = false;
};

}  // namespace

bool WrenSetClipboardText(HWND owner, const std::wstring& text) {
  TClipboardLock lock(owner);
  if (!lock.Open() || !EmptyClipboard()) return false;
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) return false;
  if (void* p = GlobalLock(mem)) {
    memcpy(p, text.c_str(), bytes);
    GlobalUnlock(mem);
  } else {
    GlobalFree(mem);
    return false;
  }
  // The clipboard owns the memory once it is set.
  if (!SetClipboardData(CF_UNICODETEXT, mem)) {
    GlobalFree(mem);
    return false;
  }
  return true;
}

bool WrenGetClipboardText(HWND owner, std::wstring& text) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return false;
  TClipboardLock lock(owner);
  if (!lock.Open()) return false;
  HANDLE mem = GetClipboardData(CF_UNICODETEXT);
  if (!mem) return false;
  const auto* p = static_cast<const wchar_t*>(GlobalLock(mem));
  if (!p) return false;
  // Never read past the block, even when the text lacks its terminating zero.
  const size_t max = GlobalSize(mem) / sizeof(wchar_t);
  size_t len = 0;
  while (len < max && p[len]) ++len;
  text.assign(p, len);
  GlobalUnlock(mem);
  return true;
}

// A library a test loads into a running program (LoadLibraryW in a remote
// thread) to learn which texts it draws: it points the program module's
// import of GdipDrawString at a function that writes each text as a line
// (UTF-8) to drawn-texts.txt beside the program and then draws it as asked.
// Controls that draw through GDI+ are seen; texts drawn before the library
// came in are not.

#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <string>

namespace {

using TDrawString = Gdiplus::GpStatus(WINGDIPAPI*)(Gdiplus::GpGraphics*, const WCHAR*, INT, const Gdiplus::GpFont*,
                                                   const Gdiplus::RectF*, const Gdiplus::GpStringFormat*,
                                                   const Gdiplus::GpBrush*);

TDrawString gOriginal = nullptr;
HANDLE gLog = INVALID_HANDLE_VALUE;
CRITICAL_SECTION gLogLock;

void WriteLine(const WCHAR* text, INT length) {
  if (length < 0) length = static_cast<INT>(wcslen(text));
  std::wstring line(text, static_cast<size_t>(length));
  for (wchar_t& c : line)
    if (c == L'\r' || c == L'\n') c = L' ';
  line += L'\n';
  std::string utf8(line.size() * 3, '\0');
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, nullptr);
  EnterCriticalSection(&gLogLock);
  DWORD written = 0;
  WriteFile(gLog, utf8.data(), static_cast<DWORD>(size), &written, nullptr);
  LeaveCriticalSection(&gLogLock);
}

Gdiplus::GpStatus WINGDIPAPI SpyDrawString(Gdiplus::GpGraphics* graphics, const WCHAR* text, INT length,
                                           const Gdiplus::GpFont* font, const Gdiplus::RectF* layout,
                                           const Gdiplus::GpStringFormat* format, const Gdiplus::GpBrush* brush) {
  if (text) WriteLine(text, length);
  return gOriginal(graphics, text, length, font, layout, format, brush);
}

// The import address slot of dll!function in module, or nullptr.
void** ImportSlot(HMODULE module, const char* dll, const char* function) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return nullptr;
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
    if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk
                                                                                      : imp->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

bool Attach() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring file(path);
  file = file.substr(0, file.find_last_of(L'\\') + 1) + L"drawn-texts.txt";
  gLog = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (gLog == INVALID_HANDLE_VALUE) return false;
  InitializeCriticalSection(&gLogLock);
  void** slot = ImportSlot(GetModuleHandleW(nullptr), "gdiplus.dll", "GdipDrawString");
  if (!slot) return false;
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return false;
  gOriginal = reinterpret_cast<TDrawString>(*slot);
  *slot = reinterpret_cast<void*>(&SpyDrawString);
  VirtualProtect(slot, sizeof(void*), old, &old);
  return true;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    // A failed attach refuses the load, so the test sees that nothing is watched.
    return Attach() ? TRUE : FALSE;
  }
  return TRUE;
}

#include "app/RegEditJump.h"

#include <windows.h>
#include <shellapi.h>

#include "base/FileUtils.h"
#include "base/Handles.h"
#include "engine/VexaRegistry.h"

namespace {

void SendStrokes(HWND target, const std::vector<TRegEditStroke>& strokes) {
  for (const TRegEditStroke& s : strokes) {
    switch (s.Kind) {
      case TRegEditStroke::rsKey:
        SendMessageW(target, WM_KEYDOWN, s.Code, 0);
        SendMessageW(target, WM_KEYUP, s.Code, 0);
        break;
      case TRegEditStroke::rsChar:
        SendMessageW(target, WM_CHAR, s.Code, 0);
        break;
      case TRegEditStroke::rsWait:
        Sleep(s.WaitMs);
        break;
    }
  }
}

HWND FindRegEditWindow() { return FindWindowW(L"RegEdit_RegEdit", nullptr); }

struct TChildSearch {
  const wchar_t* ClassName;
  HWND Found;
};

BOOL CALLBACK MatchChildClass(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<TChildSearch*>(param);
  wchar_t name[64] = {};
  GetClassNameW(wnd, name, static_cast<int>(std::size(name)));
  if (lstrcmpiW(name, search->ClassName) != 0) return TRUE;
  search->Found = wnd;
  return FALSE;
}

// The editor's tree and list need not be direct children of its main window.
HWND FindDescendant(HWND parent, const wchar_t* className) {
  TChildSearch search{className, nullptr};
  EnumChildWindows(parent, MatchChildClass, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Starts the editor (the 64-bit one on 64-bit Windows) and waits for its window.
HWND StartRegEdit() {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = L"regedit.exe";
  info.nShow = SW_SHOWMAXIMIZED;
  bool started;
  {
    const TWow64RedirectionOff redirection;
    started = ShellExecuteExW(&info) != FALSE;
  }
  if (!started) return nullptr;
  TUniqueKernelHandle process(info.hProcess);
  if (process) WaitForInputIdle(process.Get(), 10000);
  // Idle can come before the main window exists; give it a little longer.
  for (int i = 0; i < 50; ++i) {
    if (HWND wnd = FindRegEditWindow()) return wnd;
    if (process && WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) break;
    Sleep(100);
  }
  return nullptr;
}

// Focus can only be given to another thread's window while sharing its input state.
void FocusOtherThreadWindow(HWND wnd) {
  const DWORD own = GetCurrentThreadId();
  const DWORD other = GetWindowThreadProcessId(wnd, nullptr);
  const bool attached = other != own && AttachThreadInput(own, other, TRUE);
  SetFocus(wnd);
  if (attached) AttachThreadInput(own, other, FALSE);
}

}  // namespace

bool JumpToRegKey(const std::wstring& keyPath, const std::wstring& valueName) {
  HKEY root = nullptr;
  std::wstring rest;
  if (!SplitJumpKeyPath(keyPath, root, rest)) return false;
  {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, rest.c_str(), 0, GetRegAccess(rest, true, true), &opened) != ERROR_SUCCESS) return false;
    TUniqueHKey owner(opened);
  }

  HWND editor = FindRegEditWindow();
  if (!editor) {
    // A newly started editor opens at its last key: a head start for the typing below.
    WriteRegEditLastKey(keyPath);
    editor = StartRegEdit();
  }
  if (!editor) return false;

  SendMessageW(editor, WM_SETREDRAW, FALSE, 0);
  ShowWindow(editor, SW_SHOWMAXIMIZED);
  SetForegroundWindow(editor);

  if (HWND tree = FindDescendant(editor, L"SysTreeView32"))
    SendStrokes(tree, RegEditTreeStrokes(keyPath));

  if (HWND list = FindDescendant(editor, L"SysListView32")) {
    SetForegroundWindow(editor);
    FocusOtherThreadWindow(list);
    SendStrokes(list, RegEditListStrokes(valueName));
  }

  SendMessageW(editor, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(editor, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
  return true;
}

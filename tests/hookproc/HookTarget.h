#pragma once
// The control protocol of twhooktarget.exe, the target GUI program of the hook
// library's tests. The program loads the library, arms it with the monitor
// window given on its command line and hooks its own GUI thread the way the
// installers hook every thread (given "-" instead, it is a plain program for
// an installer to hook); the test then drives it through messages sent to its
// message-only control window (class TargetControlClass).

#include <windows.h>

#include <cstdint>

inline constexpr wchar_t TargetControlClass[] = L"TwHookTargetControl";
inline constexpr wchar_t TargetWindowClass[] = L"TwHookTarget";

// Kinds of window (the wParam of CmdCreate); the lParam is the parent for a child.
enum : WPARAM {
  kindRefuseClose = 1,  // WM_CLOSE is ignored
  kindLayered = 2,      // WS_EX_LAYERED, opaque
  kindChild = 4,        // WS_CHILD of the parent
  kindMdiChild = 8,     // an MDI child in an MDI client made in the parent
  kindAnsi = 16,        // its procedure an ANSI one (the program's own subclass)
};

enum : UINT {
  CmdCreate = WM_APP + 1,   // wParam kind, lParam parent -> the new hidden window
  CmdShow = WM_APP + 2,     // wParam window, lParam show command -> ShowWindow's answer
  CmdPlace = WM_APP + 3,    // wParam window, lParam PackRect(...) -> SetWindowPos's answer
  CmdLayered = WM_APP + 4,  // wParam window, lParam a layeredMode -> SetLayeredWindowAttributes's answer
  CmdDestroy = WM_APP + 5,  // wParam window -> DestroyWindow's answer
  CmdDetach = WM_APP + 6,   // -> the library's DllDetach answer
  CmdSubclassed = WM_APP + 7,  // wParam window -> 1 when its procedure is no longer its class's
  CmdSubclassOver = WM_APP + 8,  // wParam window: another subclass on top of the current procedure -> 1
  CmdMakeChild = WM_APP + 9,  // wParam window, lParam parent: made a child, then WM_UPDATEUISTATE -> 1
  CmdShowSurvives = WM_APP + 10,  // wParam window: ShowWindow(SW_SHOWNORMAL) -> 1 when the window still exists after it
  CmdModal = WM_APP + 11,  // wParam owner: a modal dialog box of the owner -> the dialog box's answer
  CmdShownCount = WM_APP + 12,  // -> how many times a window of the target became visible
};

enum : LPARAM { layeredOpaque = 0, layeredAlphaZero = 1, layeredColourKey = 2 };

inline LPARAM PackRect(int x, int y, int width, int height) {
  return static_cast<LPARAM>((static_cast<uint64_t>(static_cast<uint16_t>(x)) << 48) |
                             (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 32) |
                             (static_cast<uint64_t>(static_cast<uint16_t>(width)) << 16) |
                             static_cast<uint64_t>(static_cast<uint16_t>(height)));
}
inline RECT UnpackRect(LPARAM packed) {
  const auto v = static_cast<uint64_t>(packed);
  const int x = static_cast<int16_t>(v >> 48), y = static_cast<int16_t>(v >> 32);
  return {x, y, x + static_cast<int16_t>(v >> 16), y + static_cast<int16_t>(v)};
}

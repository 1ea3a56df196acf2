#pragma once
// What the coordinator, the hook installers and the hook library say to each
// other: the registered message and its codes, the window classes they find
// each other by, the files and the exports. The hook library is injected into
// every GUI program and includes nothing else of ours; keep this header free
// of code and of other headers of ours.

#include <windows.h>

namespace PopWndWire {

// The registered message every side registers by this name.
inline constexpr wchar_t MonitorMessageName[] = L"Vexa_PopWnd_Monitor";
// The coordinator's message-only window, found by the installers.
inline constexpr wchar_t CoordinatorClass[] = L"TAdMonitor";
// The hint bar's window, which the installers leave alone.
inline constexpr wchar_t HintBarClass[] = L"VexaAdWndHint";

// The installers, beside the program.
inline constexpr wchar_t InstallerFile[] = L"HookRelay.dll";
inline constexpr wchar_t CompanionFile[] = L"HookRelay_x64.dll";
inline constexpr char InstallerEntry[] = "SetCBTHook";

// The hook library of each architecture, beside the installers, and its exports.
inline constexpr wchar_t HookLibrary64File[] = L"PopWatchProc64.dll";
inline constexpr wchar_t HookLibrary32File[] = L"PopWatchProc32.dll";
#if defined(_WIN64)
inline constexpr const wchar_t* HookLibraryFile = HookLibrary64File;
#else
inline constexpr const wchar_t* HookLibraryFile = HookLibrary32File;
#endif
inline constexpr char InitExport[] = "WHInit";
inline constexpr char CallWndProcExport[] = "WHCallWndProc";
inline constexpr char DetachExport[] = "DllDetach";

// wParam codes of the registered message.
enum : WPARAM {
  CodeNudge = 1,       // posted by the installers after hooking; ignored
  CodeQuery = 2,       // sent by the hook library; lParam: the window about to be shown
  CodeIntercept = 3,   // sent by a hint bar; lParam: the window the user blocked
  CodeIgnore = 5,      // sent by a hint bar; lParam: the window the user allowed
  CodeStop = 0xFFFF,   // broadcast by the coordinator: unhook, close every hint bar
};

// The coordinator's answers to a query (the low 32 bits of the result).
enum : int {
  AnswerNoRule = -1,  // leave the window alone
  AnswerAsk = 0,      // give the window a hint bar
  AnswerBlock = 1,    // close the window
  AnswerAllow = 2,    // leave the window alone
};

}  // namespace PopWndWire

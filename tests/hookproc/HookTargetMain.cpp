// twhooktarget.exe <hook library> <monitor window> | twhooktarget.exe -
// See HookTarget.h.

#include <windows.h>

#include <cwchar>

#include "hookproc/PopWatchProc.h"
#include "tests/hookproc/HookTarget.h"

namespace {

// Set only when a hook library was loaded; HookProc calls it without a check, which holds because
// the hook is installed only after all three exports were found.
TWHCallWndProcProc FCallWndProc = nullptr;
// Stays null in "-" mode, where CmdDetach then answers -1 instead of calling it.
TDllDetachProc FDllDetach = nullptr;
// The hook of this thread; CallNextHookEx gets it so that later hooks in the chain still see each
// message.
HHOOK FHook = nullptr;
// Any non-null value of this property makes the window ignore WM_CLOSE, so a close request leaves
// it alive.
constexpr wchar_t RefuseCloseProp[] = L"TwRefuseClose";
constexpr wchar_t MdiChildClass[] = L"TwHookMdiChild";

// Passes each call-window-procedure notification to the library first and then down the chain; the
// library's own return value is dropped.
LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam) {
  FCallWndProc(code, wParam, lParam);
  return CallNextHookEx(FHook, code, wParam, lParam);
}

// Read and written only on the GUI thread, by the window procedures and by CmdShownCount, so it
// needs no lock.
LONG FShownCount = 0;

// Counts the windows becoming visible, as a user would see them appear.
void CountShow(UINT msg, LPARAM lParam) {
  // Each WM_WINDOWPOSCHANGED that carries SWP_SHOWWINDOW counts once, so a window shown, hidden
  // and shown again counts two.
  if (msg == WM_WINDOWPOSCHANGED && (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW))
    ++FShownCount;
}

// Procedure of the TargetWindowClass windows; CreateTarget swaps in TargetProcA for windows of
// kind kindAnsi.
LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CountShow(msg, lParam);
  if (msg == WM_CLOSE && GetPropW(hwnd, RefuseCloseProp)) return 0;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// TRUE on WM_INITDIALOG lets the system set the focus. Only IDCANCEL (Esc or the caption's close
// box) ends the dialog; any other command is swallowed.
INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CountShow(msg, lParam);
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) EndDialog(hwnd, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

// A captioned modal dialog box with nothing in it, made from a template in memory.
INT_PTR RunModal(HWND owner) {
  // DLGTEMPLATE needs DWORD alignment. The three zeroed WORDs after it mean no menu, the default
  // dialog class and an empty title, and cdit stays 0, so the dialog has no controls.
  struct alignas(4) {
    DLGTEMPLATE dlg;
    WORD menu, cls, title;
  } tmpl{};
  tmpl.dlg.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  tmpl.dlg.cx = 200;
  tmpl.dlg.cy = 100;
  tmpl.dlg.x = 40;
  tmpl.dlg.y = 40;
  // Runs a nested modal loop, so a CmdModal sent to the control window returns only when the
  // dialog ends, with IDCANCEL, or -1 if the dialog could not be made.
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &tmpl.dlg, owner, DialogProc, 0);
}

// Another component's subclass, as a host program may add one after the library's.
constexpr wchar_t OverProp[] = L"TwOverPrevious";
// The procedure CmdSubclassOver replaced is kept in a property. At WM_NCDESTROY the property is
// removed before the call is passed on, because the window is going away.
LRESULT CALLBACK OverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(hwnd, OverProp));
  if (msg == WM_NCDESTROY) RemovePropW(hwnd, OverProp);
  return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

// The same as TargetProc for a window whose procedure is an ANSI one.
LRESULT CALLBACK TargetProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CountShow(msg, lParam);
  if (msg == WM_CLOSE && GetPropW(hwnd, RefuseCloseProp)) return 0;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// An MDI child must hand unhandled messages to DefMDIChildProcW rather than DefWindowProcW.
LRESULT CALLBACK MdiChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefMDIChildProcW(hwnd, msg, wParam, lParam);
}

// kind is a set of flags, and kindMdiChild wins over all others. The static counter numbers the
// titles across calls: "Hook target 1", "Hook target 2", and so on. Example:
// kindChild|kindRefuseClose gives a bordered child of parent that ignores WM_CLOSE.
HWND CreateTarget(WPARAM kind, HWND parent) {
  static int count = 0;
  wchar_t title[64];
  swprintf(title, 64, L"Hook target %d", ++count);
  if (kind & kindMdiChild) {
    // The MDI client already in parent is reused, so every MDI child of one parent shares it; a
    // client is made only on first use.
    HWND client = FindWindowExW(parent, nullptr, L"MDICLIENT", nullptr);
    if (!client) {
      // No window menu, and 1000 is the id of the first child.
      CLIENTCREATESTRUCT ccs{nullptr, 1000};
      client = CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 200,
                               parent, nullptr, GetModuleHandleW(nullptr), &ccs);
    }
    return CreateMDIWindowW(MdiChildClass, title, WS_CHILD | WS_CAPTION | WS_SYSMENU, 10, 10, 150, 100, client,
                            GetModuleHandleW(nullptr), 0);
  }
  // No WS_VISIBLE: windows start hidden, so showing them is a separate step that CountShow sees.
  const DWORD style = (kind & kindChild) ? WS_CHILD | WS_BORDER : WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = (kind & kindLayered) ? WS_EX_LAYERED : 0;
  // Top-level windows get no owner; only child windows take parent.
  HWND hwnd = CreateWindowExW(exStyle, TargetWindowClass, title, style, 200, 200, 400, 300,
                              (kind & kindChild) ? parent : nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd && (kind & kindRefuseClose)) SetPropW(hwnd, RefuseCloseProp, reinterpret_cast<HANDLE>(1));
  // A layered window shows nothing until its attributes are set; alpha 255 makes it fully opaque.
  if (hwnd && (kind & kindLayered)) SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
  // Setting the procedure through the A function makes it an ANSI procedure, so its messages
  // arrive converted.
  if (hwnd && (kind & kindAnsi)) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TargetProcA));
  return hwnd;
}

// Serves commands the test sends to the message-only control window. For most commands wParam is
// the window to act on; for CmdCreate it is the kind flags, and lParam is the parent.
LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND window = reinterpret_cast<HWND>(wParam);
  switch (msg) {
    case CmdCreate:
      return reinterpret_cast<LRESULT>(CreateTarget(wParam, reinterpret_cast<HWND>(lParam)));
    case CmdShow:
      return ShowWindow(window, static_cast<int>(lParam));
    // Answers whether the window still exists after it was shown, for windows that may be
    // destroyed while they appear.
    case CmdShowSurvives:
      ShowWindow(window, SW_SHOWNORMAL);
      return IsWindow(window) ? 1 : 0;
    case CmdModal:
      return RunModal(window);
    case CmdShownCount:
      return FShownCount;
    case CmdPlace: {
      const RECT r = UnpackRect(lParam);
      return SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          SWP_NOZORDER | SWP_NOACTIVATE);
    }
    case CmdLayered:
      // For layeredColourKey, magenta pixels become transparent. Otherwise the alpha is 0
      // (invisible) for layeredAlphaZero and 255 for any other value.
      if (lParam == layeredColourKey) return SetLayeredWindowAttributes(window, RGB(255, 0, 255), 0, LWA_COLORKEY);
      return SetLayeredWindowAttributes(window, 0, lParam == layeredAlphaZero ? 0 : 255, LWA_ALPHA);
    case CmdDestroy:
      return DestroyWindow(window);
    case CmdDetach:
      // -1 when no library was loaded, in "-" mode.
      return FDllDetach ? FDllDetach() : -1;
    case CmdSubclassOver:
      // The current procedure is saved before OverProc is put in front of it, so OverProc runs
      // first and chains to whatever was there, including a subclass of the library.
      SetPropW(window, OverProp, reinterpret_cast<HANDLE>(GetWindowLongPtrW(window, GWLP_WNDPROC)));
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OverProc));
      return 1;
    case CmdMakeChild:
      // Replaces the whole style, which turns a top-level window into a visible bordered child
      // before SetParent moves it.
      SetWindowLongPtrW(window, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_BORDER);
      SetParent(window, reinterpret_cast<HWND>(lParam));
      SendMessageW(window, WM_UPDATEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
      return 1;
    case CmdSubclassed: {
      WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
      wchar_t name[64];
      GetClassNameW(window, name, 64);
      GetClassInfoExW(GetModuleHandleW(nullptr), name, &wc);
      // Nonzero when the window's procedure differs from its class's procedure, that is, when
      // something has subclassed it. The class is looked up under this module's instance, which
      // registered all three classes.
      return GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(wc.lpfnWndProc);
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void AddClass(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Exit codes 2 to 7 each name the step that failed.
  if (argc < 2) return 2;
  // "-": a plain program, hooked from outside by an installer.
  if (lstrcmpW(argv[1], L"-") != 0) {
    if (argc < 3) return 2;
    HMODULE library = LoadLibraryW(argv[1]);
    if (!library) return 3;
    auto init = reinterpret_cast<TWHInitProc>(reinterpret_cast<void*>(GetProcAddress(library, "WHInit")));
    FCallWndProc =
        reinterpret_cast<TWHCallWndProcProc>(reinterpret_cast<void*>(GetProcAddress(library, "WHCallWndProc")));
    FDllDetach = reinterpret_cast<TDllDetachProc>(reinterpret_cast<void*>(GetProcAddress(library, "DllDetach")));
    if (!init || !FCallWndProc || !FDllDetach) return 4;
    // argv[2] holds the monitor window's handle as a decimal number. WHInit must return exactly 1.
    if (init(reinterpret_cast<HWND>(static_cast<INT_PTR>(_wcstoi64(argv[2], nullptr, 10)))) != 1) return 5;
    // A hook on this thread only, with the procedure in this module, so no module handle is
    // needed.
    FHook = SetWindowsHookExW(WH_CALLWNDPROC, HookProc, nullptr, GetCurrentThreadId());
    if (!FHook) return 6;
  }
  AddClass(TargetWindowClass, TargetProc);
  AddClass(MdiChildClass, MdiChildProc);
  AddClass(TargetControlClass, ControlProc);
  // Message-only, so it is never seen on screen; the test still finds it by class under
  // HWND_MESSAGE.
  if (!CreateWindowExW(0, TargetControlClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                       GetModuleHandleW(nullptr), nullptr))
    return 7;
  MSG msg;
  // The loop ends on WM_QUIT and also on the -1 that GetMessageW returns on error. Nothing in this
  // file posts WM_QUIT.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

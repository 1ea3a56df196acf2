/*
 * Helpers of THookTargetTest. The target process is started and its message-only control window is
 * found by class and process id. Commands then go to that window synchronously, and the hint bars
 * are found by listing the process's top-level windows. A bar is checked against a fixed 320 by 40
 * size, 40 pixels above its window, and moved left when the window starts less than 320 pixels
 * from the work area's right edge.
 */
#include "tests/hookproc/TargetFixture.h"

#include "wire/PopWndWire.h"

namespace {
constexpr const wchar_t* BarClass = PopWndWire::HintBarClass;
}

RECT WorkArea() {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

RECT WindowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

POINT Offset(HWND bar, POINT p) {
  const RECT r = WindowRect(bar);
  return {r.left + p.x, r.top + p.y};
}

void THookTargetTest::StartTarget(const std::wstring& args) {
  ASSERT_TRUE(FTarget.Start(PathFromExeDir(L"" TW_HOOK_TARGET_EXE), args));
  // Polls because the control window exists only once the target has registered its classes and
  // created it.
  ASSERT_TRUE(PumpUntil([&] { return (FControl = FindControl()) != nullptr; }, 20000));
}

HWND THookTargetTest::FindControl() const {
  // Matching the process id keeps a control window of another target process, which has the same
  // class, from being taken.
  for (HWND h = nullptr; (h = FindWindowExW(HWND_MESSAGE, h, TargetControlClass, nullptr));) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == FTarget.Pid()) return h;
  }
  return nullptr;
}

LRESULT THookTargetTest::Cmd(UINT cmd, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  // While it waits, this thread still answers messages sent to its windows.
  EXPECT_TRUE(SendMessageTimeoutW(FControl, cmd, wParam, lParam, SMTO_NORMAL, 20000, &result)) << "command " << cmd;
  return static_cast<LRESULT>(result);
}

HWND THookTargetTest::NewWindow(WPARAM kind, HWND parent) {
  auto hwnd = reinterpret_cast<HWND>(Cmd(CmdCreate, kind, reinterpret_cast<LPARAM>(parent)));
  EXPECT_TRUE(hwnd);
  return hwnd;
}

HWND THookTargetTest::ShowNew(int x, int y, int width, int height, WPARAM kind) {
  HWND hwnd = NewWindow(kind);
  Cmd(CmdPlace, hwnd, PackRect(x, y, width, height));
  Cmd(CmdShow, hwnd, SW_SHOWNORMAL);
  return hwnd;
}

std::vector<HWND> THookTargetTest::Bars(bool visibleOnly) const {
  struct TQuery {
    DWORD pid;
    bool visibleOnly;
    std::vector<HWND> found;
  } query{FTarget.Pid(), visibleOnly, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM lParam) -> BOOL {
        auto* q = reinterpret_cast<TQuery*>(lParam);
        wchar_t name[64];
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        // EnumWindows lists top-level windows only, so a bar is found only as a top-level window
        // of the target process.
        if (pid == q->pid && GetClassNameW(hwnd, name, 64) && std::wstring(name) == BarClass &&
            (!q->visibleOnly || IsWindowVisible(hwnd)))
          q->found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&query));
  return query.found;
}

HWND THookTargetTest::ShownBar(DWORD timeoutMs) {
  std::vector<HWND> bars;
  // Waits until exactly one visible bar exists; two or more keep it waiting until the time-out,
  // and then the expectation fails.
  PumpUntil([&] { return (bars = Bars(true)).size() == 1; }, timeoutMs);
  EXPECT_EQ(bars.size(), 1u);
  return bars.empty() ? nullptr : bars[0];
}

bool THookTargetTest::NoBarWithin(DWORD ms) {
  return PumpUntil([&] { return Bars(false).empty(); }, ms);
}

POINT THookTargetTest::ExpectedBarPos(HWND window) {
  // The windows these tests move about have room for the bar above them.
  const RECT w = WindowRect(window);
  const RECT work = WorkArea();
  // Example: work.right 1024 and w.left 800 give 224, which is under 320, so x becomes 704; y is
  // always w.top minus 40.
  return {work.right - w.left < 320 ? work.right - 320 : w.left, w.top - 40};
}

bool THookTargetTest::BarAt(HWND bar, POINT pos) {
  const RECT r = WindowRect(bar);
  return r.left == pos.x && r.top == pos.y && r.right - r.left == 320 && r.bottom - r.top == 40;
}

void THookTargetTest::ExpectBarFollows(HWND bar, HWND window) {
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(bar) && BarAt(bar, ExpectedBarPos(window)); }, 3000))
      << "bar at " << WindowRect(bar).left << "," << WindowRect(bar).top;
}

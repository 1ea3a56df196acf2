/*
 * RunUnix starts a host program through a shell script via Wine's start.exe and learns its exit
 * code by polling a uniquely named file. XDoTool, ClickAt and ScreenShot build on it. UnixPath
 * maps Z: paths to host paths, which ScreenShot needs to hand file names to the host tools.
 */
#include "tests/hookproc/UnixTools.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Handles.h"
#include "tests/support/TestSupport.h"

#define TW_WIDEN2(s) L##s
#define TW_WIDEN(s) TW_WIDEN2(s)
// Two macro levels make TW_SOURCE_DIR expand before L is pasted onto it.
#define TW_SOURCE_DIR_W TW_WIDEN(TW_SOURCE_DIR)

bool RunUnix(const std::wstring& program, const std::wstring& args) {
  // Wine's start.exe /unix runs a host program but neither waits for it nor
  // passes on its exit code: a small script writes the code to a file.
  // Process ids repeat across Wine prefixes, whose tests may run at once.
  const std::wstring done = ExeDir() + L"unix-run-" + NewGuidText() + L".code";
  DeleteFileW(done.c_str());
  // The arguments are joined with single spaces and no quoting, so an argument with a space would
  // split.
  std::wstring commandLine = L"start.exe /unix /bin/sh " TW_SOURCE_DIR_W L"/tests/hookproc/unix-run.sh " +
                             UnixPath(done) + L" " + program + L" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return false;
  // The handles are closed at scope exit; the process itself is never waited on, only its code
  // file.
  TUniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
  std::string code;
  // Success needs the file readable within 30 s with a first line of exactly "0"; a time-out or
  // any other code gives false.
  const bool ended = WaitUntil(
      [&] {
        std::ifstream in{std::filesystem::path(done)};
        return in && std::getline(in, code);
      },
      30000);
  DeleteFileW(done.c_str());
  return ended && code == "0";
}

bool XDoTool(const std::wstring& args) { return RunUnix(L"/usr/bin/xdotool", args); }

bool ClickAt(POINT press, POINT release) {
  auto at = [](POINT p) { return std::to_wstring(p.x) + L" " + std::to_wstring(p.y); };
  return XDoTool(L"mousemove " + at(press) + L" sleep 0.3 mousedown 1 mousemove " + at(release) +
                 L" sleep 0.1 mouseup 1");
}

std::wstring UnixPath(const std::wstring& windowsPath) {
  std::wstring path = windowsPath;
  // Only drive Z is stripped: "Z:\tmp\a.png" becomes "/tmp/a.png", while "C:\x" keeps its drive
  // and only has its slashes turned.
  if (path.size() > 2 && (path[0] == L'Z' || path[0] == L'z') && path[1] == L':') path.erase(0, 2);
  for (auto& c : path)
    if (c == L'\\') c = L'/';
  return path;
}

std::vector<uint32_t> ScreenShot(const std::wstring& pngPath, const RECT& region) {
  const std::wstring png = UnixPath(pngPath);
  const std::wstring raw = pngPath + L".rgb";
  const int w = region.right - region.left, h = region.bottom - region.top;
  if (!RunUnix(L"/usr/bin/import", L"-window root " + png) ||
      !RunUnix(L"/usr/bin/convert", png + L" -crop " + std::to_wstring(w) + L"x" + std::to_wstring(h) +
                                        L"+" + std::to_wstring(region.left) + L"+" + std::to_wstring(region.top) +
                                        L" +repage -depth 8 rgb:" + UnixPath(raw)))
    return {};
  std::ifstream in(std::filesystem::path(raw), std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  DeleteFileW(raw.c_str());
  // Example: a 320 by 340 region needs 326400 bytes. Any other size, such as from a crop that left
  // the screen, gives an empty result.
  if (bytes.size() != static_cast<size_t>(w) * h * 3) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (uint32_t{bytes[i * 3]} << 16) | (uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
  return pixels;
}

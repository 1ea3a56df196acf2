// The delete-failure list filled line by line, as the main window fills it
// after a fix, next to the same text set in one go.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/FailListForm.h"

namespace {
// Converts a steady_clock span to fractional milliseconds.
double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::wstring Path(int i) { return L"C:\\Program Files\\Advertising Helper\\modules\\component" + std::to_wstring(i) + L".dll"; }
}  // namespace

int wmain() {
  std::printf("%8s %22s %24s %18s\n", "lines", "memo AddTxt each (ms)", "AppendLine + text (ms)", "one SetText (ms)");
  // Each size builds three fresh forms, so no timing includes text left by another method.
  for (int n : {100, 1000, 3000}) {
    TFrmFailList memo;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) memo.mmo1->AddTxt(Path(i));
    const double addMs = Ms(std::chrono::steady_clock::now() - t0);

    TFrmFailList byLine;
    t0 = std::chrono::steady_clock::now();
    // AllText is inside the timed span, so this figure covers both the line appends and the
    // building of the final text.
    for (int i = 0; i < n; ++i) byLine.AppendLine(Path(i));
    const std::wstring text = byLine.AllText();
    const double lineMs = Ms(std::chrono::steady_clock::now() - t0);

    TFrmFailList once;
    t0 = std::chrono::steady_clock::now();
    // The text produced by the line-by-line form is set in one call, which gives the one-shot cost
    // for identical content.
    once.mmo1->SetText(text);
    const double onceMs = Ms(std::chrono::steady_clock::now() - t0);
    // All three methods must produce the same text, or the timings would not be comparable.
    const bool same = text == memo.mmo1->Text() && text == once.AllText();
    std::printf("%8d %22.1f %24.1f %18.1f%s\n", n, addMs, lineMs, onceMs, same ? "" : "  (texts differ!)");
  }
  return 0;
}

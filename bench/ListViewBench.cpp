// List view cost against its row count: the input demo window at the main
// window's size (926 x 616) with a list view of 100 and of 100,000 rows.
// For each: a full repaint of the window, one row's UpdateControlCanvas, and
// a wheel scroll (scroll plus repaint of the list), printed side by side.
// Needs a display (run it on the test Xvfb in the build's Wine prefix).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "base/IconBitmap.h"
#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "wrenui/demo/InputDemoForm.h"

namespace {


// Milliseconds per run of step, the median of `rounds` batches of `runs`.
double Measure(int rounds, int runs, const std::function<void(int)>& step) {
  return MedianBatchUs(rounds, runs, step) / 1000;
}

struct TFigures {
  double Fill = 0, Full = 0, FullCompose = 0, Row = 0, RowCompose = 0, Present1 = 0, FreshDib = 0, Wheel = 0;
};

TFigures Run(int rows) {
  TFigures f;
  const double t0 = NowMs();
  auto form = std::make_unique<TWrenInputDemoForm>(rows);
  f.Fill = NowMs() - t0;
  form->Position = poDesigned;
  form->SetBounds(20, 20, 926, 616);
  form->Show();
  for (int i = 0; i < 20; ++i) {
    PumpPending();
    Sleep(10);
  }
  TWrenListView* lv = form->LvResults;
  // Somewhere in the middle of the list, so that both wheel directions move it.
  lv->SetScrollY(lv->Count() / 2 * 28);
  form->RePaintDirectForm();
  PumpPending();

  f.Full = Measure(7, 10, [&](int) { form->RePaintDirectForm(); });
  f.Row = Measure(7, 40, [&](int i) {
    TWrenLvItem* item = lv->ItemAt(lv->Width() / 2, 28 + 14 + (i % 8) * 28);
    if (item) lv->InvalidateItem(item);
  });
  {
    TWrenLvItem* item = lv->ItemAt(lv->Width() / 2, 28 + 14);
    RECT r = lv->ItemRect(item);
    const POINT o = lv->ClientToForm(POINT{0, 0});
    OffsetRect(&r, o.x, o.y);
    f.RowCompose = Measure(7, 40, [&](int) { form->Compose(r); });
    const RECT all{0, 0, form->Width(), form->Height()};
    f.FullCompose = Measure(7, 10, [&](int) { form->Compose(all); });
    // What putting a single pixel on screen costs: the floor of any update.
    const RECT pixel{all.right / 2, all.bottom / 2, all.right / 2 + 1, all.bottom / 2 + 1};
    f.Present1 = Measure(7, 40, [&](int) { form->DDForm->Present(pixel); });
    // Wine makes a fresh bitmap of the whole window for every present and
    // copies the window's picture through it, whatever the dirty rectangle:
    // the same work done here shows how much of the present is that.
    f.FreshDib = Measure(7, 40, [&](int) {
      void* bits = nullptr;
      HBITMAP dib = CreateTopDownDib32(nullptr, form->Width(), form->Height(), &bits);
      if (dib) {
        std::memcpy(bits, form->Buffer().Bits(), static_cast<size_t>(form->Width()) * form->Height() * 4);
        DeleteObject(dib);
      }
    });
  }
  f.Wheel = Measure(7, 10, [&](int i) {
    lv->MouseWheel(i % 2 ? WHEEL_DELTA : -WHEEL_DELTA, 0, 100, 100);
    lv->UpdateControlCanvas();
  });
  return f;
}

}  // namespace

int wmain() {
  SetProcessDPIAware();
  const TFigures small = Run(100);
  const TFigures large = Run(100000);
  std::printf("List view on the 926 x 616 demo window (ms, median of 7 batches)\n");
  std::printf("%-34s %12s %12s %10s\n", "", "100 rows", "100,000 rows", "ratio");
  auto line = [](const char* what, double a, double b) {
    std::printf("%-34s %12.3f %12.3f %9.2fx\n", what, a, b, a > 0 ? b / a : 0.0);
  };
  line("fill (AddItem, all rows)", small.Fill, large.Fill);
  line("full repaint (RePaintDirectForm)", small.Full, large.Full);
  line("  composing the whole buffer", small.FullCompose, large.FullCompose);
  line("one row (UpdateControlCanvas)", small.Row, large.Row);
  line("  composing the row", small.RowCompose, large.RowCompose);
  line("presenting one pixel", small.Present1, large.Present1);
  line("  a fresh window-sized bitmap", small.FreshDib, large.FreshDib);
  line("wheel scroll + list repaint", small.Wheel, large.Wheel);
  std::printf("one row / full repaint: %.1f %% (100 rows), %.1f %% (100,000 rows)\n",
              100.0 * small.Row / small.Full, 100.0 * large.Row / large.Full);
  std::printf("composing one row / composing all: %.1f %% (100 rows), %.1f %% (100,000 rows)\n",
              100.0 * small.RowCompose / small.FullCompose, 100.0 * large.RowCompose / large.FullCompose);
  auto without = [](const TFigures& f) { return 100.0 * (f.Row - f.FreshDib) / (f.Full - f.FreshDib); };
  std::printf("one row / full repaint, both less the fresh bitmap: %.1f %% (100 rows), %.1f %% (100,000 rows)\n",
              without(small), without(large));
  return 0;
}

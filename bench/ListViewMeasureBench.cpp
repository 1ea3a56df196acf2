// List view rows of their own heights (OnMeasureItem: 28, 40 and 56 pixels in
// turn) against rows of one height, and rows of their own heights in groups
// of 100 items, with 100 and with 100,000 rows: filling, a full repaint, the
// item at a point (ItemAt) in the middle of the list, and for groups the
// collapse and expand of one group (the rows are walked again), printed side
// by side. Needs a display (run it on the test Xvfb in the build's Wine prefix).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "wrenui/WrenDDForm.h"
#include "wrenui/WrenForm.h"
#include "wrenui/WrenListView.h"

namespace {

// A window of the main window's size with one list view filling it.
class TBenchForm : public TWrenForm {
public:
  TBenchForm(int rows, bool measured, bool grouped) {
    SetBounds(20, 20, 926, 616);
    Position = poDesigned;
    DDForm = new TWrenDDForm(this);
    Lv = new TWrenListView(this, DDForm->WorkFrame);
    Lv->ShowCheckBox = true;
    Lv->AddHeadItem(L"名称 Name", 300);
    Lv->AddHeadItem(L"位置 Location", 100)->AutoSize = true;
    Lv->SetBounds(10, 10, 880, 540);
    if (measured)
      Lv->OnMeasureItem = [](TWrenComponent*, TWrenLvItem* item, int& height) {
        static const int heights[] = {28, 40, 56};
        height = heights[item->Index() % 3];
      };
    TWrenGroupItem* group = nullptr;
    for (int i = 0; i < rows; ++i) {
      if (grouped && i % 100 == 0) group = Lv->AddGroup(L"Group " + std::to_wstring(i / 100));
      Lv->AddItem(L"Item " + std::to_wstring(i) + L" 项目", group)->AddSubitem(L"C:\\Program Files\\Vendor\\app.exe");
    }
  }
  TWrenDDForm* DDForm;
  TWrenListView* Lv;
};

struct TFigures {
  double FillMs = 0, FullUs = 0, AtUs = 0, ToggleUs = 0;
};

TFigures Run(int rows, bool measured, bool grouped = false) {
  TFigures f;
  const double t0 = NowMs();
  auto form = std::make_unique<TBenchForm>(rows, measured, grouped);
  f.FillMs = NowMs() - t0;
  form->Show();
  for (int i = 0; i < 20; ++i) {
    PumpPending();
    Sleep(10);
  }
  TWrenListView* lv = form->Lv;
  // Somewhere in the middle of the list.
  lv->MakeVisible(lv->Items(lv->Count() / 2));
  form->RePaintDirectForm();
  PumpPending();
  f.FullUs = MedianBatchUs(7, 10, [&](int) { form->RePaintDirectForm(); });
  int found = 0;
  f.AtUs = MedianBatchUs(7, 2000, [&](int i) { found += lv->ItemAt(100, 40 + (i * 37) % 480) != nullptr; });
  if (found == 0) std::printf("(no item found under the points)\n");
  if (TWrenGroupItem* group = lv->Groups(lv->GroupCount() / 2))
    f.ToggleUs = MedianBatchUs(7, 10, [&](int i) { lv->SetGroupExpanded(group, i % 2 != 0); });
  return f;
}

}  // namespace

int wmain() {
  SetProcessDPIAware();
  const TFigures fixed100 = Run(100, false), fixed100k = Run(100000, false);
  const TFigures own100 = Run(100, true), own100k = Run(100000, true);
  const TFigures grouped100 = Run(100, true, true), grouped100k = Run(100000, true, true);
  std::printf("List view, 880 x 540 on a 926 x 616 window (median of 7 batches)\n");
  std::printf("%-30s %13s %13s %13s %13s %13s %13s\n", "", "one height", "one height", "own heights",
              "own heights", "in groups", "in groups");
  std::printf("%-30s %13s %13s %13s %13s %13s %13s\n", "", "100 rows", "100,000 rows", "100 rows", "100,000 rows",
              "100 rows", "100,000 rows");
  auto line = [](const char* what, double TFigures::*figure, std::initializer_list<const TFigures*> runs) {
    std::printf("%-30s", what);
    for (const TFigures* run : runs) std::printf(" %13.3f", run->*figure);
    std::printf("\n");
  };
  const std::initializer_list<const TFigures*> all{&fixed100, &fixed100k, &own100, &own100k, &grouped100, &grouped100k};
  line("fill, all rows (ms)", &TFigures::FillMs, all);
  line("full repaint (us)", &TFigures::FullUs, all);
  line("item at a point (us)", &TFigures::AtUs, all);
  line("collapse or expand a group (us)", &TFigures::ToggleUs, {&grouped100, &grouped100k});
  std::printf("own heights, 100,000 / 100 rows: full repaint %.2fx, item at a point %.2fx\n",
              own100k.FullUs / own100.FullUs, own100k.AtUs / own100.AtUs);
  return 0;
}

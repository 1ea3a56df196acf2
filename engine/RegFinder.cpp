#include "engine/RegFinder.h"

TRegFinder::TRegFinder(const std::wstring& TranName, const std::wstring& Title, TADType AdType) {
  fTypeInfo.TranName = TranName;
  fTypeInfo.Title = Title;
  fTypeInfo.AdType = AdType;
}

void TRegFinder::DoScan() {
  // The key walk is added with the finders; until then the pass only reports.
  DoScanBegin();
  DoScanEnd();
}

void TRegFinder::DoFix() {
  // Key removal is added with the finders; until then the pass only reports.
  DoFixBegin();
  DoFixEnd();
}

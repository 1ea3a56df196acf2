#include "engine/FileFinder.h"

TFileFinder::TFileFinder(const std::wstring& TranName, const std::wstring& Title, TADType AdType) {
  fTypeInfo.TranName = TranName;
  fTypeInfo.Title = Title;
  fTypeInfo.AdType = AdType;
}

void TFileFinder::DoScan() {
  // The folder walk is added with the finders; until then the pass only reports.
  DoScanBegin();
  DoScanEnd();
}

void TFileFinder::DoFix() {
  // Removal is added with the finders; until then the pass only reports.
  DoFixBegin();
  DoFixEnd();
}

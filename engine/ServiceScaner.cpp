#include "engine/ServiceScaner.h"

TServiceScaner::TServiceScaner() { fTypeInfo.AdType = adService; }

void TServiceScaner::DoScan() {
  // The service enumeration is added with the finders; until then the pass only reports.
  DoScanBegin();
  DoScanEnd();
}

void TServiceScaner::DoFix() {
  // Service removal is added with the finders; until then the pass only reports.
  DoFixBegin();
  DoFixEnd();
}

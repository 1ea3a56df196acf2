#include "engine/IEScaner.h"

void TIEScaner::DoScan() {
  // The start-page check is added with the finders; until then the pass only reports.
  DoScanBegin();
  DoScanEnd();
}

void TIEScaner::DoFix() {
  // The start-page reset is added with the finders; until then the pass only reports.
  DoFixBegin();
  DoFixEnd();
}

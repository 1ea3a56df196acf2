#pragma once
// The category that lists installed services named on the rule database's black list.

#include <vector>

#include "engine/AdFixHelper.h"

class TServiceScaner : public TBaseExecItem {
public:
  TServiceScaner();

protected:
  void DoFix() override;
  void DoScan() override;

  std::vector<TServiceInfo> fServices;  // the installed services of the last scan
};

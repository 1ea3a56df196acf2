#pragma once
// The category that examines registry keys: desktop and Computer namespace
// entries and icon-overlay handlers.

#include <string>
#include <vector>

#include "engine/AdFixHelper.h"

class TRegFinder : public TBaseExecItem {
public:
  TRegFinder(const std::wstring& TranName, const std::wstring& Title, TADType AdType);

  std::vector<TAdRegTarget>& Targets() { return fTargets; }
  const std::vector<TAdRegTarget>& Targets() const { return fTargets; }

protected:
  void DoFix() override;
  void DoScan() override;

  std::vector<TAdRegTarget> fTargets;
};

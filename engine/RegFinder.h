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

  // Whether a name holds a class identifier such as {21EC2020-3AEA-1069-A2DD-08002B30309D}.
  static bool IsGuidString(const std::wstring& name);

protected:
  void DoFix() override;
  void DoScan() override;

  void ScanRegTarget(const TAdRegTarget& target);
  // The key exists and no exclusion entry names it.
  bool KeyAcceptable(HKEY root, const std::wstring& key) const;
  void AddRegItem(const TAdRegTarget& target, const std::wstring& name, const std::wstring& fallbackName);
  void FixRegItem(const TAdNameSpace& item);

  std::vector<TAdRegTarget> fTargets;
};

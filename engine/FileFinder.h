#pragma once
// The category that walks folders: program files ([ADApps]) and shortcuts ([ADIcons]).

#include <string>
#include <vector>

#include "engine/AdFixHelper.h"

class TFileFinder : public TBaseExecItem {
public:
  TFileFinder(const std::wstring& TranName, const std::wstring& Title, TADType AdType);

  std::vector<TAdTargeInfo>& Targets() { return fTargets; }
  const std::vector<TAdTargeInfo>& Targets() const { return fTargets; }

protected:
  void DoFix() override;
  void DoScan() override;

  TTextList fFolderItems;
  std::vector<TAdTargeInfo> fTargets;
};

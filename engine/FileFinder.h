#pragma once
// The category that walks folders: program files ([ADApps]) and shortcuts ([ADIcons]).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AdFixHelper.h"

struct TFileScan;

class TFileFinder : public TBaseExecItem {
public:
  TFileFinder(const std::wstring& TranName, const std::wstring& Title, TADType AdType);
  ~TFileFinder() override;

  std::vector<TAdTargeInfo>& Targets() { return fTargets; }
  const std::vector<TAdTargeInfo>& Targets() const { return fTargets; }

protected:
  void DoFix() override;
  void DoScan() override;

private:
  void SearchFolder(TFileScan& scan, const std::wstring& folder, TAdTargeInfo& target, size_t targetIndex);
  void HandleAppEntry(TFileScan& scan, const std::wstring& folder, const std::wstring& name,
                      const std::wstring& lowerName, TAdTargeInfo& target);
  void HandleLnkEntry(TFileScan& scan, const std::wstring& path, const std::wstring& lowerMask, size_t targetIndex);
  void FixAppItem(TAdAppItem& item);
  bool IsSearchRoot(const std::wstring& folder) const;
  // Whether an exclusion entry names the whole of a lower-cased path or name.
  bool Excluded(const std::wstring& lowerText) const;
  bool InQuarantine(const std::wstring& path) const;
  void SendScanProgress(TFileScan& scan);

  TTextList fFolderItems;
  std::vector<TAdTargeInfo> fTargets;
};

// Shortcut reading. Each resets info first and answers whether the file could be read.
bool ReadLnkFile(const std::wstring& path, TLINK_FILE_INFO& info);
bool ReadUrlFile(const std::wstring& path, TLINK_FILE_INFO& info);

// Ends every process whose program file is path (compared by full path) and
// waits briefly for each to go; answers how many were ended.
int32_t TerminateProcessesOfFile(const std::wstring& path);

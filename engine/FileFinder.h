#pragma once
// The category that walks folders: program files ([ADApps]) and shortcuts ([ADIcons]).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AdFixHelper.h"

struct TFileScan;
struct TFolderListing;
class TListingQueue;

class TFileFinder : public TBaseExecItem {
public:
  TFileFinder(const std::wstring& TranName, const std::wstring& Title, TADType AdType);
  ~TFileFinder() override;

  std::vector<TAdTargeInfo>& Targets() { return fTargets; }
  const std::vector<TAdTargeInfo>& Targets() const { return fTargets; }

protected:
  void DoFix() override;
  void DoScan() override;
  bool ListsByProgramRules() const override;
  // The program rules a pass over program files lists by: those the scan read
  // when it started. Null: no rules.
  virtual TScanProgramRules* ProgramRules();

private:
  // The tree under folder: one thread lists the folders while this one matches their files.
  void SearchTree(TFileScan& scan, const std::wstring& folder, TAdTargeInfo& target, size_t targetIndex);
  void ListTree(const std::wstring& folder, TListingQueue& queue) const;
  void MatchFolder(TFileScan& scan, const TFolderListing& listing, TAdTargeInfo& target, size_t targetIndex);
  // Whether the walk examines an entry of the lower-cased folder (the folder itself was tested before).
  bool Accepted(const std::wstring& lowerFolder, const std::wstring& lowerName, std::wstring& scratch) const;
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

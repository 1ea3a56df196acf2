#pragma once
// Program-start blocking without the kernel driver: a device port that speaks
// the driver's control codes and byte layouts itself, from user mode. It
// watches the process list while names are watched, holds (suspends) every new
// process whose image file name is watched, reports it as a notice and on the
// answer resumes it or ends it. No administrator rights are needed; processes
// it may not open are not held.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protection/DevicePort.h"
#include "protection/ProcessMonitor.h"

// The user-mode watcher behind the device port.
std::unique_ptr<TDevicePort> CreateUserModePort();

// The port program-start blocking runs on: the driver when its device opens,
// else the user-mode watcher. Which one runs (or none) goes to the debugger
// output when it is opened.
std::unique_ptr<TDevicePort> CreateProcessStartPort();

namespace ProcessDriver {
// A notice buffer of NoticeSize bytes as the driver writes it. The image path
// comes first in the string area; a command line that does not fit after it
// is cut (the buffer has room for about 1,000 characters in all).
std::vector<uint8_t> EncodeNotice(const TProcNotifyData& data);
}  // namespace ProcessDriver

// The watched names: file names ("ad.exe"), full paths (their file name part
// counts) and wildcard names ("ad*.exe"), without regard to case. A name added
// twice needs two removals.
class TWatchedNames {
public:
  void Add(const std::wstring& name);
  // False when the name was not watched.
  bool Remove(const std::wstring& name);
  bool Empty() const { return FExactWatched == 0 && FPatterns.empty(); }
  // fileName: the image's file name part, any case.
  bool Matches(const std::wstring& fileName) const;

private:
  // Every program rule gives a name, so a rule set of hundreds of thousands
  // watches as many: the names are kept without an object each, lower case
  // in UTF-8 one after another in one pool, and found through an
  // open-addressed table. A name removed as often as it was added keeps its
  // place with a count of none, so a name that comes back is not stored twice.
  struct TExact {
    uint32_t At, Length, Hash;  // At is NoName for an empty slot
    int32_t Count;
  };
  size_t FindExact(std::string_view key, uint32_t hash) const;  // the key's slot, or the empty one it would take
  void GrowExact();
  std::vector<std::pair<std::wstring, int>>::iterator FindPattern(const std::wstring& pattern);
  std::string FExactText;
  std::vector<TExact> FExactSlots;
  size_t FExactNames = 0;    // slots taken
  size_t FExactWatched = 0;  // names with a count above none
  std::vector<std::pair<std::wstring, int>> FPatterns;  // few: kept in a list, each with its count
};

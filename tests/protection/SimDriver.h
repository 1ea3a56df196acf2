#pragma once
// A simulated process-start driver behind the device port: it decodes the
// name buffers, holds each reported start by its cookie until the answer
// comes, hands out 2050-byte notices and signals the event it was given.

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "protection/DevicePort.h"

class TSimDriver {
public:
  struct TAnswer {
    uint64_t Cookie;
    bool Deny;
  };

  // False makes the device missing: opening fails.
  bool Present = true;

  // Reports a held start; the strings go to the string area in this order.
  void Notify(uint64_t cookie, uint32_t parentId, uint32_t processId, const std::wstring& commandLine,
              const std::wstring& imageFile);
  // Reports a notice made by the test byte for byte (padded or cut to 2050 bytes).
  void NotifyRaw(std::vector<uint8_t> notice);
  // Waits for the answer of a held start.
  bool WaitAnswer(uint64_t cookie, DWORD timeoutMs, bool& deny);

  std::set<std::wstring> Names() const;
  std::vector<std::vector<uint8_t>> NameRequests() const;  // raw $703 buffers in order
  std::vector<TAnswer> Answers() const;                    // in the order they came
  int StartCount() const;
  int StopCount() const;
  int ControlCount() const;
  size_t Queued() const;

  // A port speaking to this driver.
  std::unique_ptr<TDevicePort> NewPort();

private:
  friend class TSimPort;
  bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
  // Control's work under the lock; what to signal and whether to wake answer
  // waiters is done after the lock is dropped, as a driver signals without
  // holding anything the woken thread needs next.
  bool ControlLocked(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                     HANDLE& signal, bool& answered);

  mutable std::mutex FLock;
  std::condition_variable FAnswered;
  std::set<std::wstring> FNames;
  std::vector<std::vector<uint8_t>> FNameRequests;
  // Notices waiting to be fetched, oldest first. A vector, not a deque: the
  // queue is short and its storage is kept, so reporting a start makes no
  // allocation of ours that a measurement would count against the program.
  std::vector<std::vector<uint8_t>> FQueue;
  std::set<uint64_t> FHeld;
  std::vector<TAnswer> FAnswers;
  // Every event the monitor handed over, kept open to the end so that a
  // signal sent after the lock is dropped never reaches a closed handle.
  std::vector<TUniqueKernelHandle> FEvents;
  HANDLE FEvent = nullptr;  // the current one, while notices are on
  bool FNotifying = false;
  int FStarts = 0, FStops = 0, FControls = 0;
};

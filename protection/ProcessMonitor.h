#pragma once
// The program's side of the process-start driver: the watched names, the
// wait thread that fetches each notice, and the answer sent back from the
// main thread.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Handles.h"
#include "base/Window.h"
#include "protection/DevicePort.h"
#include "protection/PostedObjects.h"

// One held program start, as the driver reported it.
struct TProcNotifyData {
  uint64_t Cookie = 0;
  uint32_t ParentID = 0;
  uint32_t ProcessID = 0;
  std::wstring CommandLine;
  std::wstring ImageFile;  // as the driver gives it, e.g. "\??\C:\..."
  // Set by a decision that answers later through TProcessMonitor::Answer.
  bool Held = false;
};
using PProcNotifyData = TProcNotifyData*;

// deny starts false; set it true to refuse the start, or set the notice's
// Held to answer it later.
using TProcMonitorNotifyMethod = std::function<void(PProcNotifyData notifyData, bool& deny)>;

namespace NonLocalizable {
inline constexpr wchar_t ProcessMonitorDevice[] = L"\\\\.\\VexaProcessMonitor";
}

// The driver's control codes and byte layouts.
namespace ProcessDriver {
constexpr DWORD ControlCode(DWORD function) { return (0x22u << 16) | (function << 2); }
constexpr DWORD AddName = ControlCode(0x703);
constexpr DWORD RemoveName = ControlCode(0x704);
constexpr DWORD StartNotices = ControlCode(0x705);
constexpr DWORD StopNotices = ControlCode(0x706);
constexpr DWORD FetchNotice = ControlCode(0x707);
constexpr DWORD AnswerNotice = ControlCode(0x708);
constexpr size_t NoticeSize = 2050;
constexpr size_t StringArea = 28;  // string offsets count from here
constexpr size_t AnswerSize = 9;

// 2n+3 bytes: the count (low 8 bits of n), the name in UTF-16LE, two zero bytes.
std::vector<uint8_t> NameBuffer(const std::wstring& name);
// Reads a notice buffer of the given size (the driver's is NoticeSize). The
// buffer is outside input: offsets past its end give empty strings, and a
// string without its terminating zero ends at the buffer's end.
TProcNotifyData DecodeNotice(const uint8_t* buffer, size_t size);
// Bytes 0-7 the cookie (little-endian), byte 8 the deny flag.
std::vector<uint8_t> AnswerBuffer(uint64_t cookie, bool deny);
}  // namespace ProcessDriver

class TProcessMonitor;

// Waits for the driver's signal and hands each fetched notice to the monitor's window.
class TNotifyWaitThread {
public:
  TNotifyWaitThread(TProcessMonitor* monitor, TUniqueKernelHandle event);
  ~TNotifyWaitThread();  // asks the thread to end and waits for it
  TNotifyWaitThread(const TNotifyWaitThread&) = delete;
  TNotifyWaitThread& operator=(const TNotifyWaitThread&) = delete;

  void Start();
  // Asks the thread to end and wakes it at once.
  void Terminate();
  bool Running() const { return FRunning; }
  HANDLE hEvent() const { return FEvent.Get(); }
  TProcessMonitor* Monitor() const { return FMonitor; }

private:
  void Execute() noexcept;
  TProcessMonitor* FMonitor;
  TUniqueKernelHandle FEvent;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FRunning{false};
  std::thread FThread;
};

class TProcessMonitor {
public:
  explicit TProcessMonitor(std::unique_ptr<TDevicePort> port = CreateDriverPort());
  // Stops the notices, waits for the wait thread, closes the device.
  ~TProcessMonitor();
  TProcessMonitor(const TProcessMonitor&) = delete;
  TProcessMonitor& operator=(const TProcessMonitor&) = delete;

  bool AddMalFileName(const std::wstring& fileName);
  bool RemoveMalFileName(const std::wstring& fileName);
  bool StartMonitor();
  // Stops the notices. Every start already fetched and not yet answered (a
  // held one, or one still queued for the window) is answered allow, so no
  // program stays held by a monitor that no longer decides.
  void StopMonitor();
  // Answers a start its decision held; false when it is not held (any more).
  bool Answer(uint64_t cookie, bool deny);

  bool DeviceOpen() const { return FPort && FPort->IsOpen(); }
  HWND hWind() const { return FWindow ? FWindow->Handle() : nullptr; }
  TNotifyWaitThread* NotifyThread() const { return FNotifyThread.get(); }

  TProcMonitorNotifyMethod OnMoniteNotify;

private:
  friend class TNotifyWaitThread;
  // Wait thread side: fetches one notice and posts it; false when the fetch failed.
  bool FetchAndPost();
  LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Main thread side: decides one posted notice and answers the driver.
  void HandleNotice(WPARAM record) noexcept;
  bool SendName(DWORD code, const std::wstring& fileName);
  void SendAnswer(uint64_t cookie, bool deny);
  // Answers allow to every start fetched and not yet answered.
  void AllowOpenStarts() noexcept;

  std::unique_ptr<TDevicePort> FPort;
  std::unique_ptr<THandlerWindow> FWindow;
  std::unique_ptr<TNotifyWaitThread> FNotifyThread;
  bool FStopped = false;  // a monitor is started at most once
  // Records posted to the window and not yet decided. Only these are taken
  // as notices: the window is a top-level one that any process can post to.
  TPostedObjects<TProcNotifyData> FPending;
  std::mutex FHeldLock;
  std::set<uint64_t> FHeld;  // cookies of held starts
};

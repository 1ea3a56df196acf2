/*
 * Connects the protection to a process-start port: watched names go down to it, notices of held
 * starts come back, and every notice is answered. A wait thread wakes on the port's event, fetches
 * one notice, decodes it and posts the record to the monitor's hidden window through FPending. The
 * window's thread runs OnMoniteNotify and either answers allow or deny at once or keeps the cookie
 * in FHeld for a later Answer. StopMonitor and the destructor answer allow to every start fetched
 * and not yet answered, and the ProcessDriver functions build and read the port's byte layouts.
 */
#include "protection/ProcessMonitor.h"

#include <cstring>

#include "base/DebugLog.h"

namespace ProcessDriver {

std::vector<uint8_t> NameBuffer(const std::wstring& name) {
  const size_t n = name.size();
  // For "ab" this gives 7 bytes: 02, 61 00, 62 00, 00 00. Only the count's low byte is stored, so
  // a 300-character name has count 44.
  std::vector<uint8_t> buffer(2 * n + 3, 0);
  buffer[0] = static_cast<uint8_t>(n & 0xFF);
  for (size_t i = 0; i < n; ++i) {
    const auto unit = static_cast<uint16_t>(name[i]);
    buffer[1 + 2 * i] = static_cast<uint8_t>(unit & 0xFF);
    buffer[2 + 2 * i] = static_cast<uint8_t>(unit >> 8);
  }
  return buffer;
}

namespace {

uint32_t ReadU32(const uint8_t* p) {
  // Little-endian, assembled byte by byte so the pointer needs no alignment.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The UTF-16LE string at offset (from the string area); empty when the offset
// is 0 or leaves the buffer. Never reads past size.
std::wstring ReadString(const uint8_t* buffer, size_t size, uint32_t offset) {
  if (offset == 0 || size <= StringArea) return {};
  const size_t start = StringArea + static_cast<size_t>(offset);
  // The first test catches a sum that wrapped around; the second puts a string that starts past
  // the buffer's end at empty.
  if (start < StringArea || start >= size) return {};
  std::wstring text;
  // The condition at + 1 < size keeps both bytes of a unit inside the buffer, so an odd last byte
  // is ignored.
  for (size_t at = start; at + 1 < size; at += 2) {
    const auto unit = static_cast<wchar_t>(buffer[at] | buffer[at + 1] << 8);
    if (unit == L'\0') break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

TProcNotifyData DecodeNotice(const uint8_t* buffer, size_t size) {
  TProcNotifyData data;
  // A buffer too short for the fixed header gives a record of zeros and empty strings.
  if (!buffer || size < StringArea) return data;
  // The cookie is bytes 4-11 read as two little-endian halves, the low half at 4 and the high half
  // at 8; bytes 0-3 are not read.
  data.Cookie = static_cast<uint64_t>(ReadU32(buffer + 4)) | static_cast<uint64_t>(ReadU32(buffer + 8)) << 32;
  data.ParentID = ReadU32(buffer + 12);
  data.ProcessID = ReadU32(buffer + 16);
  data.CommandLine = ReadString(buffer, size, ReadU32(buffer + 20));
  data.ImageFile = ReadString(buffer, size, ReadU32(buffer + 24));
  return data;
}

std::vector<uint8_t> AnswerBuffer(uint64_t cookie, bool deny) {
  std::vector<uint8_t> buffer(AnswerSize, 0);
  // Cookie 0x0102 gives bytes 02 01 00 00 00 00 00 00; byte 8 is 1 to deny.
  for (int i = 0; i < 8; ++i) buffer[i] = static_cast<uint8_t>(cookie >> (8 * i));
  buffer[8] = deny ? 1 : 0;
  return buffer;
}

}  // namespace ProcessDriver

// ---- Wait thread ----

TNotifyWaitThread::TNotifyWaitThread(TProcessMonitor* monitor, TUniqueKernelHandle event)
    : FMonitor(monitor), FEvent(std::move(event)) {}

TNotifyWaitThread::~TNotifyWaitThread() {
  Terminate();
  // Joining here keeps FMonitor and FEvent valid until Execute has returned.
  if (FThread.joinable()) FThread.join();
}

void TNotifyWaitThread::Start() {
  FRunning = true;
  // FRunning is set before the thread exists, so Running() is already true when Start returns.
  FThread = std::thread([this] { Execute(); });
}

void TNotifyWaitThread::Terminate() {
  FTerminated = true;
  if (FEvent) SetEvent(FEvent.Get());
}

void TNotifyWaitThread::Execute() noexcept {
  try {
    while (!FTerminated) {
      // The 100 ms time-out bounds how long it takes to notice FTerminated if a wake is missed.
      const DWORD wait = WaitForSingleObject(FEvent.Get(), 100);
      if (wait == WAIT_TIMEOUT) continue;
      // The wake from Terminate arrives as WAIT_OBJECT_0 with FTerminated set, so no fetch follows
      // it.
      if (wait != WAIT_OBJECT_0 || FTerminated) break;
      // One signal, one notice: further waiting notices come with their own signals.
      FMonitor->FetchAndPost();
    }
  } catch (...) {
    DebugLog(L"TNotifyWaitThread: unexpected error");
  }
  FRunning = false;
}

// ---- Monitor ----

LRESULT TProcessMonitor::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Returning 1 lets the session end without this hidden window objecting.
    case WM_QUERYENDSESSION:
      return 1;
    // FetchAndPost posts WM_TIMER with the record's key in wParam; a WM_TIMER from anywhere else
    // finds no record in FPending.
    case WM_TIMER:
      HandleNotice(wParam);
      return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

TProcessMonitor::TProcessMonitor(std::unique_ptr<TDevicePort> port) : FPort(std::move(port)) {
  FWindow = std::make_unique<THandlerWindow>(
      [this](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) { return HandleMessage(wnd, msg, wParam, lParam); });
  // The window belongs to the constructing thread, so decisions run on that thread's message loop.
  FWindow->Create(L"TProcessMonitorWnd", WS_POPUP, WS_EX_TOOLWINDOW, nullptr);
  // A failed open is only logged; every later call checks DeviceOpen and then fails or does
  // nothing.
  if (!FPort || !FPort->Open(NonLocalizable::ProcessMonitorDevice)) DebugLog(L"加载驱动失败");
  DebugLog(NonLocalizable::ProcessMonitorDevice);
}

TProcessMonitor::~TProcessMonitor() {
  StopMonitor();
  // The wait thread uses this monitor to its last step.
  FNotifyThread.reset();
  // What it fetched after the stop is answered too.
  AllowOpenStarts();
  FWindow.reset();
  if (FPort) FPort->Close();
}

bool TProcessMonitor::SendName(DWORD code, const std::wstring& fileName) {
  if (!DeviceOpen()) return false;
  const std::vector<uint8_t> buffer = ProcessDriver::NameBuffer(fileName);
  return FPort->Control(code, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, 0, nullptr);
}

bool TProcessMonitor::AddMalFileName(const std::wstring& fileName) {
  return SendName(ProcessDriver::AddName, fileName);
}

bool TProcessMonitor::RemoveMalFileName(const std::wstring& fileName) {
  return SendName(ProcessDriver::RemoveName, fileName);
}

bool TProcessMonitor::StartMonitor() {
  if (!DeviceOpen()) return false;
  if (FNotifyThread) return true;  // notices are already on
  // After StopMonitor a monitor cannot be started again.
  if (FStopped) return false;
  // Auto-reset and created unsignalled: each SetEvent wakes the wait thread for one fetch.
  TUniqueKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!event) return false;
  uint8_t request[8] = {};
  // The driver takes the handle's 32 bits: handle values always fit.
  const auto handle = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(event.Get()));
  // The request is 8 bytes with the handle in bytes 4-7 and bytes 0-3 left zero.
  std::memcpy(request + 4, &handle, sizeof(handle));
  if (!FPort->Control(ProcessDriver::StartNotices, request, sizeof(request), nullptr, 0, nullptr)) return false;
  // The thread is created only after the port has accepted the event; on failure the handle closes
  // with event.
  FNotifyThread = std::make_unique<TNotifyWaitThread>(this, std::move(event));
  FNotifyThread->Start();
  return true;
}

void TProcessMonitor::StopMonitor() {
  // Runs at most once; a closed device or a second call returns at once.
  if (!DeviceOpen() || FStopped) return;
  FStopped = true;
  FPort->Control(ProcessDriver::StopNotices, nullptr, 0, nullptr, 0, nullptr);
  // The thread is only asked to end, not joined; a notice it posts after this is answered by
  // HandleNotice or by the destructor's AllowOpenStarts.
  if (FNotifyThread) FNotifyThread->Terminate();
  AllowOpenStarts();
}

bool TProcessMonitor::Answer(uint64_t cookie, bool deny) {
  {
    std::lock_guard lock(FHeldLock);
    // Erasing under the lock makes each cookie answerable once: a repeated Answer, or one racing
    // AllowOpenStarts, gets false and sends nothing.
    if (!FHeld.erase(cookie)) return false;
  }
  SendAnswer(cookie, deny);
  return true;
}

void TProcessMonitor::SendAnswer(uint64_t cookie, bool deny) {
  if (!DeviceOpen()) return;
  const std::vector<uint8_t> answer = ProcessDriver::AnswerBuffer(cookie, deny);
  FPort->Control(ProcessDriver::AnswerNotice, answer.data(), static_cast<DWORD>(answer.size()), nullptr, 0, nullptr);
}

void TProcessMonitor::AllowOpenStarts() noexcept {
  try {
    std::set<uint64_t> held;
    {
      std::lock_guard lock(FHeldLock);
      // The set is swapped out under the lock and answered outside it, so the port calls run
      // without the lock held.
      held.swap(FHeld);
    }
    for (uint64_t cookie : held) SendAnswer(cookie, false);
    // Records posted but not yet decided are answered too; their later WM_TIMER finds nothing in
    // FPending.
    for (const auto& record : FPending.TakeAll()) SendAnswer(record->Cookie, false);
  } catch (...) {
    DebugLog(L"Process notice: answering the open starts failed");
  }
}

bool TProcessMonitor::FetchAndPost() {
  // The buffer is always NoticeSize long and is decoded at that size whatever returned says; bytes
  // the port did not write stay zero.
  std::vector<uint8_t> buffer(ProcessDriver::NoticeSize, 0);
  DWORD returned = 0;
  if (!FPort->Control(ProcessDriver::FetchNotice, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                      &returned))
    return false;
  return FPending.Post(hWind(), WM_TIMER,
                       std::make_unique<TProcNotifyData>(ProcessDriver::DecodeNotice(buffer.data(), buffer.size())));
}

void TProcessMonitor::HandleNotice(WPARAM wParam) noexcept {
  // Take removes the record, so a repeated message with the same wParam does nothing.
  std::unique_ptr<TProcNotifyData> record = FPending.Take(wParam);
  if (!record) return;  // not one of ours
  bool deny = false;
  try {
    // deny starts false, so with no handler set every start is allowed.
    if (OnMoniteNotify) OnMoniteNotify(record.get(), deny);
  } catch (...) {
    DebugLog(L"Process notice: the decision failed; the start is allowed");
    deny = false;
  }
  // Every notice is answered, or the driver would hold the start for good:
  // now, or by Answer or the stop when its decision held it.
  if (record->Held && !FStopped) {
    std::lock_guard lock(FHeldLock);
    FHeld.insert(record->Cookie);
    return;
  }
  // A Held record that reaches this line is answered allow whatever deny says.
  SendAnswer(record->Cookie, deny && !record->Held);
}

/*
 * Simulates the process-start driver for the tests. A TSimPort checks that it is open and forwards
 * each control request to TSimDriver::Control. Notify lays out a notice byte by byte, and
 * NotifyRaw queues it and holds its cookie. ControlLocked decodes name, start, stop, fetch and
 * answer requests while FLock is held. Control then signals the notice event and wakes WaitAnswer
 * after dropping the lock, and the getters hand tests copies of the recorded state.
 */
#include "tests/protection/SimDriver.h"

#include <chrono>
#include <cstring>

#include "protection/ProcessMonitor.h"

// Opening succeeds only while the driver is Present and the name is the process-monitor device;
// before that, every Control call fails with ERROR_INVALID_HANDLE.
class TSimPort : public TDevicePort {
public:
  explicit TSimPort(TSimDriver& driver) : FDriver(driver) {}
  bool Open(const wchar_t* name) override {
    FOpen = FDriver.Present && std::wstring(name) == NonLocalizable::ProcessMonitorDevice;
    if (!FOpen) SetLastError(ERROR_FILE_NOT_FOUND);
    return FOpen;
  }
  bool IsOpen() const override { return FOpen; }
  bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (!FOpen) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    return FDriver.Control(code, in, inSize, out, outSize, returned);
  }
  void Close() override { FOpen = false; }

private:
  TSimDriver& FDriver;
  bool FOpen = false;
};

std::unique_ptr<TDevicePort> TSimDriver::NewPort() { return std::make_unique<TSimPort>(*this); }

namespace {

// Writes v little-endian: 0x01020304 at 4 gives bytes 04 03 02 01 at 4..7.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void TSimDriver::Notify(uint64_t cookie, uint32_t parentId, uint32_t processId, const std::wstring& commandLine,
                        const std::wstring& imageFile) {
  std::vector<uint8_t> notice(ProcessDriver::NoticeSize, 0);
  // Layout: cookie low half at 4, high half at 8, parent at 12, process at 16, command-line offset
  // at 20, image offset at 24.
  PutU32(notice, 4, static_cast<uint32_t>(cookie));
  PutU32(notice, 8, static_cast<uint32_t>(cookie >> 32));
  PutU32(notice, 12, parentId);
  PutU32(notice, 16, processId);
  // Strings start 2 bytes into the area, so that an offset of 0 keeps meaning "none".
  size_t at = 2;
  // Each UTF-16 unit is written low byte first, then two zero bytes are skipped as a terminator. A
  // command line "ab" put at 2 fills 2..5, ends at 6..7, and the image starts at 8.
  auto put = [&](const std::wstring& text, size_t offsetField) {
    if (text.empty()) return;
    PutU32(notice, offsetField, static_cast<uint32_t>(at));
    for (wchar_t c : text) {
      notice[ProcessDriver::StringArea + at] = static_cast<uint8_t>(c & 0xFF);
      notice[ProcessDriver::StringArea + at + 1] = static_cast<uint8_t>(c >> 8);
      at += 2;
    }
    at += 2;
  };
  put(commandLine, 20);
  put(imageFile, 24);
  NotifyRaw(std::move(notice));
}

void TSimDriver::NotifyRaw(std::vector<uint8_t> notice) {
  // Padding or cutting to NoticeSize keeps the cookie read at bytes 4..11 in range.
  notice.resize(ProcessDriver::NoticeSize, 0);
  uint64_t cookie = 0;
  std::memcpy(&cookie, notice.data() + 4, 8);
  HANDLE signal = nullptr;
  {
    std::lock_guard lock(FLock);
    FHeld.insert(cookie);
    FQueue.push_back(std::move(notice));
    // While notices are off, the notice only waits in the queue; StartNotices signals it later.
    if (FNotifying) signal = FEvent;
  }
  if (signal) SetEvent(signal);
}

bool TSimDriver::WaitAnswer(uint64_t cookie, DWORD timeoutMs, bool& deny) {
  std::unique_lock lock(FLock);
  auto answered = [&] {
    for (const TAnswer& a : FAnswers)
      if (a.Cookie == cookie) return true;
    return false;
  };
  // Returns false if no answer for the cookie came in time; otherwise the last matching answer
  // sets deny.
  if (!FAnswered.wait_for(lock, std::chrono::milliseconds(timeoutMs), answered)) return false;
  for (const TAnswer& a : FAnswers)
    if (a.Cookie == cookie) deny = a.Deny;
  return true;
}

bool TSimDriver::Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  HANDLE signal = nullptr;
  bool answered = false;
  bool ok;
  {
    std::lock_guard lock(FLock);
    ok = ControlLocked(code, in, inSize, out, outSize, returned, signal, answered);
  }
  // Saved before SetEvent so the caller still sees the error ControlLocked set.
  const DWORD error = GetLastError();
  if (signal) SetEvent(signal);
  if (answered) FAnswered.notify_all();
  SetLastError(error);
  return ok;
}

bool TSimDriver::ControlLocked(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                               DWORD* returned, HANDLE& signal, bool& answered) {
  // Counts every request, rejected ones included.
  ++FControls;
  if (returned) *returned = 0;
  const auto* bytes = static_cast<const uint8_t*>(in);
  switch (code) {
    case ProcessDriver::AddName:
    case ProcessDriver::RemoveName: {
      // 2n+3 bytes: count byte, UTF-16LE name, two zero bytes.
      if (!bytes || inSize < 3 || (inSize - 3) % 2 != 0) break;
      const size_t n = (inSize - 3) / 2;
      if (bytes[0] != static_cast<uint8_t>(n & 0xFF) || bytes[inSize - 1] != 0 || bytes[inSize - 2] != 0) break;
      std::wstring name;
      for (size_t i = 0; i < n; ++i) name.push_back(static_cast<wchar_t>(bytes[1 + 2 * i] | bytes[2 + 2 * i] << 8));
      if (code == ProcessDriver::AddName) {
        FNameRequests.emplace_back(bytes, bytes + inSize);
        FNames.insert(name);
      } else {
        FNames.erase(name);
      }
      return true;
    }
    case ProcessDriver::StartNotices: {
      // Only bytes 4..7 carry the event handle. It is duplicated so the driver's copy outlives the
      // caller's.
      if (!bytes || inSize != 8) break;
      uint32_t value = 0;
      std::memcpy(&value, bytes + 4, 4);
      HANDLE event = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));
      HANDLE copy = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        break;
      FEvents.emplace_back(copy);
      FEvent = copy;
      FNotifying = true;
      ++FStarts;
      // Notices queued before the start are signalled now.
      if (!FQueue.empty()) signal = FEvent;
      return true;
    }
    case ProcessDriver::StopNotices:
      // Stopping keeps the queue and the held cookies.
      FNotifying = false;
      FEvent = nullptr;
      ++FStops;
      return true;
    case ProcessDriver::FetchNotice: {
      if (FQueue.empty() || !out) break;
      // A shorter out buffer gets the notice's first outSize bytes, and the notice is still
      // removed.
      const size_t size = std::min<size_t>(outSize, ProcessDriver::NoticeSize);
      std::memcpy(out, FQueue.front().data(), size);
      FQueue.erase(FQueue.begin());
      if (returned) *returned = static_cast<DWORD>(size);
      // Whatever still waits gets its own signal.
      if (!FQueue.empty()) signal = FEvent;
      return true;
    }
    case ProcessDriver::AnswerNotice: {
      if (!bytes || inSize != ProcessDriver::AnswerSize) break;
      uint64_t cookie = 0;
      std::memcpy(&cookie, bytes, 8);
      // Only a held cookie takes an answer, so a second answer for it fails. Byte 8 equal to 1
      // denies; any other value allows.
      if (!FHeld.erase(cookie)) break;
      FAnswers.push_back({cookie, bytes[8] == 1});
      answered = true;
      return true;
    }
  }
  // Unknown codes and malformed buffers end here.
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Each getter returns a copy taken under the lock.
std::set<std::wstring> TSimDriver::Names() const {
  std::lock_guard lock(FLock);
  return FNames;
}
std::vector<std::vector<uint8_t>> TSimDriver::NameRequests() const {
  std::lock_guard lock(FLock);
  return FNameRequests;
}
std::vector<TSimDriver::TAnswer> TSimDriver::Answers() const {
  std::lock_guard lock(FLock);
  return FAnswers;
}
int TSimDriver::StartCount() const {
  std::lock_guard lock(FLock);
  return FStarts;
}
int TSimDriver::StopCount() const {
  std::lock_guard lock(FLock);
  return FStops;
}
int TSimDriver::ControlCount() const {
  std::lock_guard lock(FLock);
  return FControls;
}
size_t TSimDriver::Queued() const {
  std::lock_guard lock(FLock);
  return FQueue.size();
}

/*
 * Hands calls to a window's thread by message, with wParam carrying the entry's address, which Run
 * checks against FEntries before use. A posted entry is owned by the set until Run, Clear or a
 * failed post deletes it; a sent entry lives on the sender's stack and is listed only while
 * SendMessageW runs.
 */
#include "protection/ThreadCalls.h"

#include <memory>

bool TThreadCalls::Post(HWND wnd, UINT msg, TCall call) {
  auto entry = std::make_unique<TEntry>(TEntry{std::move(call), true});
  TEntry* raw = entry.get();
  {
    std::lock_guard lock(FLock);
    FEntries.insert(entry.release());
  }
  // When posting fails, the entry is deleted here only if Clear has not already deleted it: erase
  // returning 1 decides.
  if (wnd && PostMessageW(wnd, msg, reinterpret_cast<WPARAM>(raw), 0)) return true;
  std::lock_guard lock(FLock);
  if (FEntries.erase(raw)) delete raw;
  return false;
}

bool TThreadCalls::Send(HWND wnd, UINT msg, TCall call) {
  TEntry entry{std::move(call), false};
  {
    std::lock_guard lock(FLock);
    FEntries.insert(&entry);
  }
  // A null window also gives 0; any non-zero result from the handler counts as run.
  const LRESULT ran = wnd ? SendMessageW(wnd, msg, reinterpret_cast<WPARAM>(&entry), 0) : 0;
  std::lock_guard lock(FLock);
  FEntries.erase(&entry);
  return ran != 0;
}

bool TThreadCalls::Run(WPARAM wParam) {
  auto* entry = reinterpret_cast<TEntry*>(wParam);
  TCall call;
  std::unique_ptr<TEntry> owned;
  {
    std::lock_guard lock(FLock);
    auto it = FEntries.find(entry);
    if (it == FEntries.end()) return false;
    // A sent call stays listed until its sender is back; it runs once all the same.
    call = std::move(entry->Call);
    entry->Call = nullptr;
    if (entry->Posted) {
      FEntries.erase(it);
      owned.reset(entry);
    }
  }
  // The call runs outside the lock, so it may itself Post or Send through this list.
  if (call) call();
  return true;
}

void TThreadCalls::Clear() {
  std::lock_guard lock(FLock);
  for (auto it = FEntries.begin(); it != FEntries.end();) {
    if ((*it)->Posted) {
      delete *it;
      it = FEntries.erase(it);
    } else {
      ++it;
    }
  }
}

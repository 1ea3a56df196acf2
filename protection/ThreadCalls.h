#pragma once
// Calls handed to the thread of a window through one private message. Only
// calls made through this list are run: the windows that receive them can be
// reached by any process, so a wParam alone is never trusted.

#include <windows.h>

#include <functional>
#include <mutex>
#include <set>

class TThreadCalls {
public:
  using TCall = std::function<void()>;

  TThreadCalls() = default;
  TThreadCalls(const TThreadCalls&) = delete;
  TThreadCalls& operator=(const TThreadCalls&) = delete;
  ~TThreadCalls() { Clear(); }

  // Queues the call for the window's thread and returns at once; false (and
  // the call dropped) when it could not be posted.
  bool Post(HWND wnd, UINT msg, TCall call);
  // Runs the call on the window's thread and waits for it; false when it
  // could not be sent. The caller's own messages are not dispatched meanwhile
  // except those sent to it, so the receiving thread must never wait for the caller.
  bool Send(HWND wnd, UINT msg, TCall call);
  // In the window's handler: runs the call the message carries, when it is one
  // of this list's. False for a message that carries none.
  bool Run(WPARAM wParam);
  // Drops the posted calls that have not run.
  void Clear();

private:
  struct TEntry {
    TCall Call;
    bool Posted;
  };
  std::mutex FLock;
  std::set<TEntry*> FEntries;
};

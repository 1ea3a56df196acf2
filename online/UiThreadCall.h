#pragma once
// How the online workers reach the window thread: a call made on a worker is
// run on the thread that created the worker's object while the worker waits,
// and each worker runs on a thread of its own that frees what it holds.

#include <windows.h>

#include <functional>

// The calling thread's dispatcher window (made on first use); the handle to
// give to RunOnThreadOf. Null when it cannot be made.
HWND CurrentThreadDispatcher();
// Runs call on the dispatcher's thread and waits for it; at once when that is
// the calling thread. False (call not run) when the dispatcher is gone.
bool RunOnThreadOf(HWND dispatcher, const std::function<void()>& call);
// Runs body on a new thread; the thread ends when body returns. False when no
// thread could be started (body is then not run).
bool StartWorkerThread(std::function<void()> body, int priority = THREAD_PRIORITY_NORMAL);

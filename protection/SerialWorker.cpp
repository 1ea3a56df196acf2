/*
 * Runs queued jobs on one thread in the order they arrive. FLock guards the queue and both flags;
 * FChanged is notified on every change, which wakes the worker for new jobs or the end, and wakes
 * Drain when a job finishes. FRunning covers a job from the moment it leaves the queue until it
 * returns.
 */
#include "protection/SerialWorker.h"

#include <exception>

#include "base/SysUtils.h"

// FThread is the last member declared, so the lock, queue and flags exist before Execute starts.
TSerialWorker::TSerialWorker() : FThread([this] { Execute(); }) {}

TSerialWorker::~TSerialWorker() {
  {
    std::lock_guard lock(FLock);
    FEnding = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TSerialWorker::Queue(TJob job) {
  {
    std::lock_guard lock(FLock);
    FJobs.push_back(std::move(job));
  }
  FChanged.notify_all();
}

void TSerialWorker::Drain() {
  std::unique_lock lock(FLock);
  FChanged.wait(lock, [this] { return FJobs.empty() && !FRunning; });
}

void TSerialWorker::Execute() noexcept {
  std::unique_lock lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FEnding || !FJobs.empty(); });
    if (FJobs.empty()) return;  // ending, and nothing left
    TJob job = std::move(FJobs.front());
    FJobs.pop_front();
    FRunning = true;
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      DebugLog(L"TSerialWorker: a job failed: %hs", e.what());
    } catch (...) {
      DebugLog(L"TSerialWorker: a job failed");
    }
    lock.lock();
    FRunning = false;
    FChanged.notify_all();
  }
}

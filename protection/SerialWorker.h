#pragma once
// One worker thread that runs jobs one after another in the order they came:
// the writes that may wait for the rule database's lock, away from the
// threads that must answer other programs at once.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TSerialWorker {
public:
  using TJob = std::function<void()>;

  TSerialWorker();
  // Runs the jobs still queued, then ends the thread.
  ~TSerialWorker();
  TSerialWorker(const TSerialWorker&) = delete;
  TSerialWorker& operator=(const TSerialWorker&) = delete;

  // Queues a job (from any thread). A job that raises is reported to the debug output.
  void Queue(TJob job);
  // Waits until every job queued so far has run.
  void Drain();

private:
  void Execute() noexcept;

  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TJob> FJobs;
  bool FRunning = false;  // a job is running now
  bool FEnding = false;
  std::thread FThread;
};

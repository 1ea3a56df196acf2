#pragma once
// A thread that runs one routine once in the background and frees itself.

#include <functional>

class TGeneralThread {
public:
  using TProc = void (*)(void* param);
  using TProcedure = std::function<void()>;
  using TNotifyEvent = std::function<void(TGeneralThread* sender)>;
  using TObjProc = std::function<void(void* param)>;

  // Each starts the thread at once; the object deletes itself when the routine
  // ends. False when no thread could be started (the object is gone then too).
  static bool Run(TProc proc, void* param);
  static bool Run(TProcedure procedure);
  static bool Run(TNotifyEvent event);
  static bool RunMethod(TObjProc method, void* param);

  // Which routine this thread runs: 1 plain, 2 anonymous, 3 notify event, 4 object method.
  int k = 0;
  // True once the routine has begun.
  bool b = false;

private:
  TGeneralThread() = default;
  static bool Launch(TGeneralThread* thread);
  void Execute() noexcept;

  void* FParam = nullptr;
  TObjProc FObjProc;
  TProc FProc = nullptr;
  TProcedure FProcedure;
  TNotifyEvent FNotifyEvent;
};

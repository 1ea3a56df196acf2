#pragma once
// A stand-in monitor coordinator for the hook library's tests: a message-only
// window of class "TAdMonitor" on its own thread that answers the registered
// message "Vexa_PopWnd_Monitor" as the test scripts and records what it got.

#include <windows.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class TTestMonitor {
public:
  struct TCall {
    WPARAM Code;
    HWND Window;
  };

  TTestMonitor();
  ~TTestMonitor();
  TTestMonitor(const TTestMonitor&) = delete;
  TTestMonitor& operator=(const TTestMonitor&) = delete;

  HWND Handle() const { return FWindow; }
  UINT Message() const { return FMessage; }

  // The answer to queries about windows without their own; -1 (no rule) at first.
  void SetDefaultAnswer(LRESULT answer);
  void SetAnswer(HWND window, LRESULT answer);
  // While held, a call is recorded and then not answered until Hold(false).
  void Hold(bool held);
  // Whether a call is being held now.
  bool Holding() const;

  std::vector<TCall> Calls() const;
  // The calls of one code, and of one code about one window.
  size_t Count(WPARAM code) const;
  size_t Count(WPARAM code, HWND window) const;

private:
  void Run();
  LRESULT Answer(WPARAM code, LPARAM lParam);
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  UINT FMessage;
  HWND FWindow = nullptr;
  std::thread FThread;
  mutable std::mutex FLock;
  LRESULT FDefault = -1;
  std::map<HWND, LRESULT> FAnswers;
  std::condition_variable FReleased;
  bool FHeld = false;
  bool FHolding = false;
  std::vector<TCall> FCalls;
};

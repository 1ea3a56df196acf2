#pragma once
// The services' stand-in (standin_service.py), a real HTTP server on
// 127.0.0.1, started for a test and stopped afterwards. Replies are scripted
// per path; every request it received can be read back.

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

class TStandInService {
public:
  TStandInService();  // starts it; Ok() tells whether it listens
  ~TStandInService();
  TStandInService(const TStandInService&) = delete;
  TStandInService& operator=(const TStandInService&) = delete;

  bool Ok() const { return FPort != 0; }
  // "http://127.0.0.1:<port>"
  std::wstring Address() const;
  // Replaces the script: path → reply object, or a list of them taken in turn.
  bool Script(const nlohmann::json& script);
  // The requests recorded so far, in arrival order (a line still being written is left out).
  std::vector<nlohmann::json> Requests() const;
  // Waits until at least count requests were recorded.
  std::vector<nlohmann::json> WaitRequests(size_t count, DWORD timeoutMs = 15000) const;

private:
  // Beside the test program: the host's side must reach it, and drive Z: is the host's root.
  struct TFolder {
    TFolder();
    ~TFolder();
    std::wstring operator/(const std::wstring& name) const { return Path + name; }
    std::wstring Path;
  } FDir;
  int FPort = 0;
};

// A reply's parts by name (first of each name), for multipart requests.
const nlohmann::json* FindPart(const nlohmann::json& request, const std::string& name);
// The parts' names in order.
std::vector<std::string> PartNames(const nlohmann::json& request);
// A JSON reply body as a script entry.
nlohmann::json Reply(const std::string& body, int status = 200);

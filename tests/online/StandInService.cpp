#include "tests/online/StandInService.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/hookproc/UnixTools.h"

// Two levels, so TW_SOURCE_DIR is expanded before L is pasted on.
#define TW_WIDEN2(s) L##s
#define TW_WIDEN(s) TW_WIDEN2(s)

namespace {

// A missing or unreadable file gives an empty string.
std::string ReadAll(const std::wstring& path) {
  std::ifstream in{std::filesystem::path(path), std::ios::binary};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TStandInService::TFolder::TFolder() {
  // Process ids repeat across Wine prefixes, whose tests may run at once.
  Path = ExeDir() + L"standin-" + NewGuidText() + L"\\";
  RemoveTree(Path);
  CreateDirectoryW(Path.c_str(), nullptr);
}

TStandInService::TFolder::~TFolder() { RemoveTree(Path); }

TStandInService::TStandInService() {
  // Wine starts host programs only through start.exe /unix, without waiting:
  // the service says it listens by writing its port.
  std::wstring commandLine = L"start.exe /unix /usr/bin/python3 " TW_WIDEN(TW_SOURCE_DIR)
      L"/tests/online/standin_service.py --dir " + UnixPath(FDir.Path);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::string port;
  // FPort stays 0 if the launch fails, no port appears in time, or its text is no number; Ok()
  // reports that.
  if (WaitUntil([&] { return !(port = ReadAll(FDir / L"port")).empty(); }, 20000)) FPort = std::atoi(port.c_str());
}

TStandInService::~TStandInService() {
  // A service that never reported a port has nothing to stop.
  if (!FPort) return;
  WriteTextFile(FDir / L"stop", "stop");
  // The service ends within a poll or two; its folder goes with the fixture.
  Sleep(600);
}

std::wstring TStandInService::Address() const { return L"http://127.0.0.1:" + std::to_wstring(FPort); }

bool TStandInService::Script(const nlohmann::json& script) {
  const std::wstring temp = FDir / L"script.tmp";
  if (!WriteTextFile(temp, script.dump())) return false;
  // Writing a temporary file and then renaming it means the service never reads a half-written
  // script.
  return MoveFileExW(temp.c_str(), (FDir / L"script.json").c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::vector<nlohmann::json> TStandInService::Requests() const {
  std::vector<nlohmann::json> out;
  std::istringstream lines(ReadAll(FDir / L"requests.jsonl"));
  std::string line;
  while (std::getline(lines, line)) {
    // Parsed without exceptions, so a partly written last line is dropped.
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) out.push_back(std::move(entry));
  }
  return out;
}

std::vector<nlohmann::json> TStandInService::WaitRequests(size_t count, DWORD timeoutMs) const {
  std::vector<nlohmann::json> got;
  // On timeout, the last read is returned, which may hold fewer than count.
  WaitUntil([&] { return (got = Requests()).size() >= count; }, timeoutMs);
  return got;
}

const nlohmann::json* FindPart(const nlohmann::json& request, const std::string& name) {
  if (!request["parts"].is_array()) return nullptr;
  for (const auto& part : request["parts"])
    if (part["name"] == name) return &part;
  return nullptr;
}

std::vector<std::string> PartNames(const nlohmann::json& request) {
  std::vector<std::string> names;
  if (request["parts"].is_array())
    for (const auto& part : request["parts"]) names.push_back(part["name"].is_string() ? part["name"].get<std::string>() : "");
  return names;
}

nlohmann::json Reply(const std::string& body, int status) { return {{"status", status}, {"body", body}}; }

// How long the window thread goes without handling a message while online
// work meets services that never answer or refuse the connection, against the
// same pumping with no online work. Prints the longest and the median gap.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchClock.h"
#include "online/CheckUpdate.h"
#include "online/UploadThread.h"

namespace {

// A listener on 127.0.0.1 that accepts and never answers.
struct TSilentServer {
  SOCKET Listen = INVALID_SOCKET;
  int Port = 0;
  TSilentServer() {
    Listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(Listen, 64);
    int len = sizeof(a);
    getsockname(Listen, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
  }
  ~TSilentServer() { closesocket(Listen); }
};

// Pumps for ms milliseconds with a 1 ms timer; the gaps between handled messages.
std::vector<double> PumpGaps(DWORD ms, const std::function<bool()>& done) {
  std::vector<double> gaps;
  SetTimer(nullptr, 0, 1, nullptr);
  double last = NowMs();
  const double end = last + ms;
  MSG msg;
  while (NowMs() < end && !done()) {
    if (!GetMessageW(&msg, nullptr, 0, 0)) break;
    DispatchMessageW(&msg);
    const double now = NowMs();
    gaps.push_back(now - last);
    last = now;
  }
  return gaps;
}

void Print(const char* what, std::vector<double> gaps) {
  if (gaps.empty()) return;
  std::sort(gaps.begin(), gaps.end());
  std::printf("%-40s messages %6zu  median gap %7.3f ms  longest gap %8.3f ms\n", what, gaps.size(),
              gaps[gaps.size() / 2], gaps.back());
}

}  // namespace

int wmain() {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  TSilentServer silent;
  const std::wstring hang = L"http://127.0.0.1:" + std::to_wstring(silent.Port) + L"/x";

  Print("no online work (3 s)", PumpGaps(3000, [] { return false; }));

  auto finished = std::make_shared<int>(0);
  for (int i = 0; i < 4; ++i) {
    auto* check = new TCheckUpdate(1, i % 2 ? hang : L"http://127.0.0.1:1/refused");
    check->FreeOnTerminate = true;
    check->OnFinish = [finished](TCheckUpdate*, const std::wstring&, const std::vector<std::wstring>&,
                                 const std::wstring&, int, const std::wstring&, void*) { ++*finished; };
    check->Start(THREAD_PRIORITY_NORMAL);
    auto* upload = new TUploadThread;
    upload->AddParams(L"key", L"k");
    upload->OnEndUpload = [finished](TUploadThread*) { ++*finished; };
    upload->UpLoad(i % 2 ? hang : L"http://127.0.0.1:1/refused");
  }
  Print("8 checks and uploads, 4 never answered", PumpGaps(60000, [&] { return *finished == 8; }));
  std::printf("finished: %d of 8\n", *finished);
  WSACleanup();
  return 0;
}

/*
 * Runs the update check on a worker thread: Execute downloads the reply, TakeReply reads it into
 * the fields, and the begin and finish events run on the constructing thread through the
 * dispatcher captured by the constructor. TakeReply reads the JSON members in a fixed order and
 * stops at the first missing one. Once the description is complete it writes the raw reply to a
 * randomly named file in the temporary folder, and that path becomes InfoData.
 */
#include "online/CheckUpdate.h"

#include <fstream>
#include <random>

#include "base/SysUtils.h"
#include "online/HttpClient.h"
#include "online/JsonRead.h"
#include "online/UiThreadCall.h"

namespace {

namespace NonLocalizable {
// A security product's block page stands in place of the service's reply.
constexpr wchar_t BlockPageMark[] = L"Malwarebytes";
constexpr wchar_t FallbackFolder[] = L"c:\\";
}  // namespace NonLocalizable

std::wstring Wide(const std::string& utf8) { return Utf8ReplyText(utf8); }

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // A CR LF pair counts as one break and a lone CR or LF as another, so an empty line between
    // two breaks is kept, while a trailing break adds no empty line.
    if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ++end;
    start = end + 1;
  }
  return lines;
}

bool FolderExists(const std::wstring& folder) {
  const DWORD attr = GetFileAttributesW(folder.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring RandomLetters(size_t count) {
  // The seed mixes the tick count with the thread id, so checks started at the same tick on
  // different threads differ.
  std::mt19937 random(static_cast<unsigned>(GetTickCount64() ^ (GetCurrentThreadId() << 16)));
  std::uniform_int_distribution<int> letter(0, 25);
  std::wstring out;
  for (size_t i = 0; i < count; ++i) out += static_cast<wchar_t>(L'a' + letter(random));
  return out;
}

// The raw reply as text lines ending in CR LF; a failure to write is ignored.
void SaveLines(const std::wstring& file, const std::wstring& reply) {
  std::string text;
  for (const std::wstring& line : SplitLines(reply)) text += Utf8(line) + "\r\n";
  std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

std::wstring UpdateInfoFolder() {
  wchar_t buf[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  // GetTempPathW answers the needed size when the buffer is too small, so only a result from 1 to
  // MAX_PATH is used; any other leaves the folder empty.
  std::wstring folder = n > 0 && n <= MAX_PATH ? IncludeTrailingBackslash(std::wstring(buf, n)) : std::wstring();
  if (folder.find(L'%') != std::wstring::npos) folder = NonLocalizable::FallbackFolder;
  return folder;
}

TCheckUpdate::TCheckUpdate(int buildNumber, std::wstring url)
    : FCurBuild(buildNumber), FCheckURL(std::move(url)), FDispatcher(CurrentThreadDispatcher()) {}

bool TCheckUpdate::Start(int priority) {
  // Set before the thread starts so Busy is already true when Start returns; cleared again when no
  // thread could be made.
  FBusy = true;
  if (StartWorkerThread([this] { Execute(); }, priority)) return true;
  FBusy = false;
  return false;
}

void TCheckUpdate::TakeReply(const std::wstring& reply) {
  FInfoData = reply;
  // An empty reply, from no URL or a failed download, leaves every other field unchanged.
  if (reply.empty()) return;
  if (reply.find(NonLocalizable::BlockPageMark) != std::wstring::npos) {
    // DownLoadUrl then holds the marker text instead of a link, and nothing else is read.
    FDownLoadUrl = NonLocalizable::BlockPageMark;
    return;
  }
  // Each member is read in turn; the first one missing ends the reading with
  // what was taken so far.
  const nlohmann::json json = jsonread::Parse(Utf8(reply));
  const auto stopped = jsonread::Int(json, "stopped");
  if (!stopped) return;
  // A stopped value of 0 requires a build number, which replaces CurBuild; any other value keeps
  // the build passed in.
  if (*stopped == 0) {
    const auto build = jsonread::Int(json, "build");
    if (!build) return;
    FCurBuild = *build;
  }
  const auto blog = jsonread::Text(json, "blog_url");
  if (!blog) return;
  FBlogUrl = Wide(*blog);
  const auto url = jsonread::Text(json, "url");
  if (!url) return;
  FDownLoadUrl = Wide(*url);
  const auto info = jsonread::Text(json, "update_info");
  if (!info) return;
  FVerInfo = SplitLines(Wide(*info));

  const std::wstring folder = UpdateInfoFolder();
  if (!FolderExists(folder)) {
    // Without a usable folder, InfoData holds the folder path rather than a file name.
    FInfoData = folder;
    return;
  }
  FInfoData = folder + RandomLetters(8) + L".ini";
  SaveLines(FInfoData, reply);
}

void TCheckUpdate::Execute() {
  FBusy = true;
  if (OnBegin) RunOnThreadOf(FDispatcher, [this] { OnBegin(this); });
  TakeReply(FCheckURL.empty() ? std::wstring() : HttpGetText(FCheckURL));
  if (OnFinish)
    RunOnThreadOf(FDispatcher, [this] { OnFinish(this, FInfoData, FVerInfo, FDownLoadUrl, FCurBuild, FBlogUrl, nullptr); });
  FBusy = false;
  // FreeOnTerminate is read before Finished is set: once the owner sees Finished it may delete the
  // object, so no member is touched after that store.
  const bool freeSelf = FreeOnTerminate;
  FFinished = true;
  if (freeSelf) delete this;
}

/*
 * Shows one block log at a time in a read-only memo, chosen in a drop-down of the three log kinds.
 * The drop-down's item index is passed straight to BlockLogPath as the kind, so the items must be
 * added in kind order. LoadLog reads the whole file, decodes it from UTF-8, drops blank lines and
 * reverses the rest with NewestFirst before setting the memo text once.
 */
#include "app/CaptureLogPage.h"

#include "app/BlockLog.h"
#include "app/DialogForms.h"
#include "app/ProtectionTexts.h"
#include "base/Handles.h"
#include "base/SysUtils.h"

namespace {

constexpr TWrenColor Silver = WrenRGB(0xC0, 0xC0, 0xC0);

// The whole file, or nothing when it cannot be read.
std::string ReadWholeFile(const std::wstring& path) {
  TUniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  LARGE_INTEGER size{};
  // An empty, unreadable or larger than 0x7FFFFFFF byte file reads as nothing; the cap keeps the
  // size within the DWORD count ReadFile takes.
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > 0x7FFFFFFF) return {};
  std::string data(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!ReadFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr)) return {};
  // A short read keeps only the bytes actually read.
  data.resize(read);
  return data;
}

std::wstring FromUtf8(const char* p, size_t n) {
  if (n == 0) return {};
  const int len = MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), nullptr, 0);
  std::wstring out(len > 0 ? len : 0, L'\0');
  if (len > 0) MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), out.data(), len);
  return out;
}


}  // namespace

std::wstring NewestFirst(const std::string& utf8) {
  // Skips a UTF-8 byte-order mark when present; on a shorter string the compare simply fails.
  size_t start = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::wstring text = FromUtf8(utf8.data() + start, utf8.size() - start);
  // Split once, then join from the end.
  std::vector<std::pair<size_t, size_t>> lines;
  size_t pos = 0;
  // The <= also visits the text after the last newline; a trailing newline gives a final empty
  // piece that the blank test drops. E.g. "a\r\n\r\nb\n" keeps the ranges of "a" and "b", joined
  // as "b\r\na".
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    size_t stop = end;
    // Accepts both LF and CR LF endings; the CR is left out of the kept range.
    if (stop > pos && text[stop - 1] == L'\r') --stop;
    const std::wstring_view line(text.data() + pos, stop - pos);
    // Lines of only whitespace are dropped; ranges index into text, so nothing is copied until the
    // join.
    if (line.find_first_not_of(L" \t\r\f\v") != std::wstring_view::npos) lines.emplace_back(pos, stop - pos);
    pos = end + 1;
  }
  std::wstring out;
  out.reserve(text.size() + 2);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!out.empty()) out += L"\r\n";
    out.append(text, it->first, it->second);
  }
  return out;
}

TfrmCaptureLog::TfrmCaptureLog(TWrenComponent* owner, std::wstring folder)
    : TWrenUIFrameControl(owner), FFolder(folder.empty() ? BlockLogFolder() : std::move(folder)) {
  Name = L"frmCaptureLog";
  ClassName = L"TfrmCaptureLog";
  SetBounds(0, 0, 434, 248);
  Page->SetBounds(0, 0, 434, 248);
  Page->Color = WrenRGB(254, 254, 254);

  pm1 = new TWrenPopupMenu(this);
  pm1->Name = L"pm1";

  pnltop = new TWrenPanel(this, Page);
  pnltop->Name = L"pnltop";
  pnltop->Color = 0xFFFFFF;
  pnltop->BorderColor = Silver;
  pnltop->Borders = TWrenUIBorders{FbBottom};
  pnltop->SetBounds(0, 0, 434, 41);
  pnltop->SetAlign(alTop);

  cbblogs = new TWrenComboBox(this, pnltop);
  cbblogs->Name = L"cbblogs";
  cbblogs->Style = CbsDropDownList;
  cbblogs->DropDownCount = 8;
  cbblogs->Font = TWrenFont{L"Tahoma", 8.0, false, false, false, 0x333333};
  cbblogs->SetBounds(27, 10, 237, 23);
  // Changing the chosen log reloads the memo at once.
  cbblogs->OnChange = [this](TWrenComponent*) { LoadLog(); };

  mmo1 = new TWrenMemo(this, Page);
  mmo1->Name = L"mmo1";
  mmo1->Color = 0xFFFFFF;
  mmo1->BorderColor = Silver;
  mmo1->SetOnlyRead(true);
  mmo1->Font = TWrenFont{L"Tahoma", 8.0, false, false, false, 0x333333};
  // Sits 5 pixels below the 41-pixel top panel with 10-pixel margins at the sides and bottom; the
  // anchors make it follow the page's size.
  mmo1->SetBounds(10, 41 + 5, 434 - 20, 248 - 41 - 10);
  mmo1->SetAnchors(TWrenAnchors{akLeft, akTop, akRight, akBottom});
}

void TfrmCaptureLog::ShowIn(TWrenDDForm* host, TWrenControl* container) {
  ShowContent(host, container);
  FormShow();
}

void TfrmCaptureLog::FormShow() {
  cbblogs->Font = LangWrenFont(cbblogs->Font);
  mmo1->Font = LangWrenFont(mmo1->Font);
  cbblogs->Clear();
  for (const TLangTextDef* text : {&ProtectionText::AppLog, &ProtectionText::ShortcutLog, &ProtectionText::PopWndLog})
    cbblogs->AddItem(Tr(*text));
  // The pop-up window log is the one shown first on each showing.
  cbblogs->SetItemIndex(mltPopWnd);
  LoadLog();
}

void TfrmCaptureLog::LoadLog() {
  // An index with no log, such as -1 with nothing chosen, gives an empty path and an empty memo.
  const std::wstring path = BlockLogPath(cbblogs->ItemIndex(), FFolder);
  // One SetText: the box lays its text out once, whatever the number of lines.
  mmo1->SetText(path.empty() ? std::wstring() : NewestFirst(ReadWholeFile(path)));
  // Collapses any selection to the start, where the newest line is.
  mmo1->Select(0, 0);
}

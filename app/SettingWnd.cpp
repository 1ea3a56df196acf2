/*
 * A settings page listing the user's custom rules whose operation equals op: window rules from the
 * helper's pop-up list and program rules from its app list, one row each. Each row's Data points
 * at a TRow record owned by FRows, so LoadList rebuilds rows and records together, and the list
 * must be cleared before the records go. Hovering a row shows a round remove cross, and releasing
 * the mouse on it removes the rule and hides the row. Export reloads the list and then writes the
 * rules to an INI file. Import reads one back section by section and then reloads.
 */
#include "app/SettingWnd.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>

#include "app/CatchForm.h"
#include "app/DialogForms.h"
#include "app/ProtectionTexts.h"
#include "base/ProfileIni.h"
#include "base/SysUtils.h"
#include "protection/AdMonitor.h"
#include "protection/PopWndProtocol.h"

namespace {

constexpr TWrenColor PanelColor = WrenRGB(45, 56, 76);
constexpr TWrenColor RemoveRed = WrenRGB(0xE5, 0x39, 0x35);
// The remove cross's size and its distance from the list's right edge, in 96-dpi pixels.
constexpr int IconSize = 16, IconFromRight = 36;
// The Kind tag of window rows; program rows leave Kind empty.
constexpr wchar_t WindowKind[] = L"wnd";

// The text of a key in "key=value" lines; nullptr when the key is missing.
const std::wstring* FindValue(const std::vector<std::pair<std::wstring, std::wstring>>& values, const wchar_t* key) {
  // Keys compare without case, and the first of any duplicates wins.
  for (const auto& kv : values)
    if (SameText(kv.first, key)) return &kv.second;
  return nullptr;
}

// A whole decimal number, else 0 (a number too large for 32 bits too).
int32_t NumberOrZero(const std::wstring* text) {
  if (!text) return 0;
  // " 42 " gives 42, while "12x", an empty text and "3000000000" all give 0.
  const std::wstring t = Trim(*text);
  if (t.empty()) return 0;
  wchar_t* end = nullptr;
  errno = 0;
  const long long v = wcstoll(t.c_str(), &end, 10);
  if (*end != L'\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int32_t>(v);
}

// Every "key=value" line of a section, as the system gives them.
std::vector<std::wstring> ReadSectionLines(const std::wstring& file, const std::wstring& section) {
  std::vector<wchar_t> buf(4096);
  for (;;) {
    const DWORD n = GetPrivateProfileSectionW(section.c_str(), buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    // A buffer that is too small makes the call return its size less two. The buffer therefore
    // grows fourfold until the result fits with room to spare, or until 64 M characters are
    // reached.
    if (n + 2 < buf.size() || buf.size() >= 64u * 1024 * 1024) break;
    buf.resize(buf.size() * 4);
  }
  std::vector<std::wstring> lines;
  // The result is a run of null-terminated strings ended by an empty one.
  for (const wchar_t* p = buf.data(); *p; p += wcslen(p) + 1) lines.emplace_back(p);
  return lines;
}

std::vector<std::wstring> ReadSectionNames(const std::wstring& file) {
  std::vector<wchar_t> buf(4096);
  for (;;) {
    const DWORD n = GetPrivateProfileSectionNamesW(buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    // The same growth as for section lines, capped at 256 M characters.
    if (n + 2 < buf.size() || buf.size() >= 256u * 1024 * 1024) break;
    buf.resize(buf.size() * 4);
  }
  std::vector<std::wstring> names;
  for (const wchar_t* p = buf.data(); *p; p += wcslen(p) + 1) names.emplace_back(p);
  return names;
}

std::wstring FileNamePartOf(const std::wstring& path) {
  // Colons count as separators too, so "C:a.exe" gives "a.exe". A text without any separator is
  // returned whole.
  const size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A row's kind and the rule it came from (none for a row Add Program made).
struct TfrmSettingWnd::TRow {
  std::wstring Kind;
  std::unique_ptr<TPopWinInfo> Wnd;
  std::unique_ptr<TAdAppInfo> App;
};

// Hashes the executable's text in the ANSI code page, lowering ASCII capitals only, so names that
// differ only in such case give the same value. Each byte is XORed into the hash after the hash is
// rotated left by 5 bits, and the result is rotated once more.
int32_t ExportNameHash(const std::wstring& exeName) {
  std::string bytes;
  if (!exeName.empty()) {
    const int n = WideCharToMultiByte(CP_ACP, 0, exeName.data(), static_cast<int>(exeName.size()), nullptr, 0,
                                      nullptr, nullptr);
    bytes.resize(n > 0 ? n : 0);
    if (n > 0)
      WideCharToMultiByte(CP_ACP, 0, exeName.data(), static_cast<int>(exeName.size()), bytes.data(), n, nullptr,
                          nullptr);
  }
  auto rotl5 = [](uint32_t v) { return (v << 5) | (v >> 27); };
  uint32_t hash = 0;
  for (unsigned char c : bytes) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    hash = rotl5(hash) ^ c;
  }
  return static_cast<int32_t>(rotl5(hash));
}

std::wstring WindowSectionName(const TPopWinInfo& info) {
  // Class, width and height run together: class "Foo" at 300 by 200 gives "Foo300200".
  return info.WinClass + std::to_wstring(info.width) + std::to_wstring(info.height);
}

std::wstring ProgramSectionName(const std::wstring& exeName) {
  // The hash covers the whole text passed in, so same-named programs in different folders get
  // separate sections. A negative hash adds a minus sign.
  return FileNamePartOf(exeName) + std::to_wstring(ExportNameHash(exeName));
}

// Keys are trimmed but values are kept as written; lines without '=' are skipped.
TImportedRule RuleFromSection(const std::vector<std::wstring>& keyValues) {
  std::vector<std::pair<std::wstring, std::wstring>> values;
  for (const std::wstring& line : keyValues) {
    const size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    values.emplace_back(Trim(line.substr(0, eq)), line.substr(eq + 1));
  }
  auto text = [&](const wchar_t* key) {
    const std::wstring* v = FindValue(values, key);
    return v ? *v : std::wstring();
  };
  TImportedRule rule;
  // An op key marks a window rule, whatever else the section holds. A window rule keeps its title,
  // while a program rule's title is not read.
  if (const std::wstring* op = FindValue(values, L"op")) {
    rule.Window = true;
    rule.Wnd.Title = text(L"title");
    rule.Wnd.WinClass = text(L"clsname");
    rule.Wnd.width = NumberOrZero(FindValue(values, L"width"));
    rule.Wnd.height = NumberOrZero(FindValue(values, L"height"));
    rule.Wnd.op = NumberOrZero(op);
    // Imported window rules are flagged as the user's, because LoadList lists only those.
    rule.Wnd.user = true;
    return rule;
  }
  rule.FileName = text(L"filename");
  rule.Params = text(L"params");
  rule.Block = NumberOrZero(FindValue(values, L"block"));
  return rule;
}

TfrmSettingWnd::TfrmSettingWnd(TAdMonitor& monitor, TWrenComponent* owner)
    : TWrenUIFrameControl(owner), FMonitor(monitor) {
  Name = L"frmSettingWnd";
  ClassName = L"TfrmSettingWnd";
  // Sizes are at 96 dpi: the 40-pixel button panel docks at the bottom and the list fills the
  // rest.
  SetBounds(0, 0, 522, 282);
  Page->SetBounds(0, 0, 522, 282);
  Page->Color = 0xFFFFFF;
  const TWrenFont tahoma{L"Tahoma", 8.0, false, false, false, 0x333333};

  fxpnl1 = new TWrenPanel(this, Page);
  fxpnl1->Name = L"fxpnl1";
  fxpnl1->Color = PanelColor;
  fxpnl1->BorderColor = WrenRGB(0x80, 0x80, 0x80);
  fxpnl1->Borders = TWrenUIBorders{FbTop};
  fxpnl1->SetBounds(0, 282 - 40, 522, 40);
  fxpnl1->SetAlign(alBottom);

  lvApp = new TWrenListView(this, Page);
  lvApp->Name = L"lvApp";
  lvApp->Color = 0xFFFFFF;
  lvApp->BorderColor = WrenColorNone;
  lvApp->Font = tahoma;
  lvApp->HeadSetting.Font = TWrenFont{L"Tahoma", 8.0, false, false, false, 0x404040};
  lvApp->HeadSetting.AutoSize = false;
  lvApp->SetBounds(0, 0, 522, 282 - 40);
  lvApp->SetAlign(alClient);
  lvApp->AddHeadItem(ProtectionText::HeadWnd.Default, 180);
  lvApp->AddHeadItem(ProtectionText::HeadCls.Default, 200);
  lvApp->AddHeadItem(ProtectionText::HeadExe.Default, 150);
  // Mouse events drive the hover state of the remove cross. Leaving the list repaints the row the
  // mouse was last on.
  lvApp->OnItemMouseMove = [this](TWrenComponent*, TWrenLvItem* row, TWrenShiftState, int x, int y) {
    RowMouseMove(row, x, y);
  };
  lvApp->OnItemMouseUP = [this](TWrenComponent*, TWrenLvItem* row, TWrenShiftState, int x, int y) {
    RowMouseUp(row, x, y);
  };
  lvApp->OnMouseLeave = [this](TWrenComponent*) {
    if (TWrenLvItem* row = std::exchange(FMouseItem, nullptr)) lvApp->InvalidateItem(row);
  };
  lvApp->OnAfterItemDraw = [this](TWrenCanvas& canvas, int, TWrenLvItem* row, const RECT& rect) {
    DrawRemoveIcon(canvas, row, rect);
  };

  auto button = [this, &tahoma](const wchar_t* name, const wchar_t* text, int left, bool right) {
    auto* b = new TWrenButton(this, fxpnl1);
    b->Name = name;
    b->Caption = text;
    b->SetBounds(left, 8, 100, 24);
    b->RoundValue = 3;
    b->FontSet.Font = tahoma;
    b->FontSet.Normal = b->FontSet.Over = b->FontSet.Down = 0xFFFFFF;
    b->ColorSet = TWrenBtnColorSet{WrenRGB(64, 78, 102), WrenRGB(84, 100, 128), WrenRGB(40, 50, 68),
                                   WrenRGB(64, 78, 102), WrenRGB(64, 78, 102)};
    b->BorderColor = WrenRGB(96, 112, 140);
    // Add Window and Add Program keep their distance from the right edge when the page widens.
    if (right) b->SetAnchors(TWrenAnchors{akTop, akRight});
    return b;
  };
  // These captions are fallbacks; FormShow replaces them by button name with the translated texts.
  btnexport = button(L"btnexport", L"Export", 10, false);
  btnImport = button(L"btnImport", L"Import", 117, false);
  btnwin = button(L"btnwin", L"Add Window", 297, true);
  btnapp = button(L"btnapp", L"Add Program", 404, true);
  btnwin->OnClick = [this](TWrenComponent*) { btnwinClick(); };
  btnapp->OnClick = [this](TWrenComponent*) { btnappClick(); };
  btnexport->OnClick = [this](TWrenComponent*) { btnexportClick(); };
  btnImport->OnClick = [this](TWrenComponent*) { btnImportClick(); };
}

TfrmSettingWnd::~TfrmSettingWnd() {
  // The rows point at the records: the list goes first.
  lvApp->Clear();
}

void TfrmSettingWnd::ShowIn(TWrenDDForm* host, TWrenControl* container) {
  ShowContent(host, container);
  FormShow();
}

void TfrmSettingWnd::FormShow() {
  // Translates captions and fonts, then fills the list. ShowIn runs this after the page is placed.
  const TFormTexts texts(Name);
  SetCaption(texts.FrameCaption(Caption()));
  for (TWrenButton* b : {btnwin, btnapp, btnexport, btnImport}) {
    b->Caption = texts.Caption(b->Name, b->Caption);
    b->FontSet.Font = LangWrenFont(b->FontSet.Font);
  }
  lvApp->Font = LangWrenFont(lvApp->Font);
  lvApp->HeadSetting.Font = LangWrenFont(lvApp->HeadSetting.Font);
  const TLangTextDef* heads[] = {&ProtectionText::HeadWnd, &ProtectionText::HeadCls, &ProtectionText::HeadExe};
  // Only the first three headers get texts; a list with fewer headers changes only those it has.
  for (int i = 0; i < lvApp->HeadCount() && i < 3; ++i) lvApp->HeadItems(i)->Caption = Tr(*heads[i]);
  LoadList();
}

TWrenLvItem* TfrmSettingWnd::AddWindowRow(std::unique_ptr<TPopWinInfo> info) {
  // FRows owns the record and the row keeps only its address. That address stays valid as the
  // vector grows, because only the owning pointer moves.
  auto row = std::make_unique<TRow>();
  row->Kind = WindowKind;
  TWrenLvItem* item = lvApp->AddItem(info->Title);
  item->AddSubitem(info->WinClass);
  item->AddSubitem(L"size " + std::to_wstring(info->width) + L" * " + std::to_wstring(info->height));
  row->Wnd = std::move(info);
  item->Data = row.get();
  FRows.push_back(std::move(row));
  return item;
}

TWrenLvItem* TfrmSettingWnd::AddProgramRow(const std::wstring& params, const std::wstring& folder,
                                           const std::wstring& file, std::unique_ptr<TAdAppInfo> info) {
  // Kind stays empty, which RowMouseUp treats as a program row. info is null for a row added
  // through Add Program.
  auto row = std::make_unique<TRow>();
  TWrenLvItem* item = lvApp->AddItem(params);
  item->AddSubitem(folder);
  item->AddSubitem(file);
  row->App = std::move(info);
  item->Data = row.get();
  FRows.push_back(std::move(row));
  return item;
}

void TfrmSettingWnd::LoadList() {
  // The hovered row is about to be freed, so its pointer is dropped first.
  FMouseItem = nullptr;
  lvApp->Clear();
  FRows.clear();
  TAdFixHelper& helper = *FMonitor.Helper;
  try {
    TPopWinList windows;
    helper.GetPopWinList(windows);
    // Only the user's window rules with this page's operation are listed. Program rules need only
    // the matching block value.
    for (auto& w : windows)
      if (w->user && w->op == op) AddWindowRow(std::move(w));
    TAdAppList apps;
    helper.GetAdAppList(apps);
    for (const TAdAppRule a : apps)
      if (a.block == op) {
        auto info = std::make_unique<TAdAppInfo>(a.Info());
        const std::wstring params = info->params, folder = info->folder, file = info->exeName;
        AddProgramRow(params, folder, file, std::move(info));
      }
  } catch (const std::exception& e) {
    // A failure leaves the rows read so far in the list.
    DebugLog(L"frmSettingWnd: reading the rules failed: %hs", e.what());
  }
  lvApp->Invalidate();
}

HWND TfrmSettingWnd::DialogOwner() const {
  // Null while the page has no parent form.
  TWrenForm* form = Page->Parent() ? Page->Parent()->Form() : nullptr;
  return form ? form->Handle() : nullptr;
}

void TfrmSettingWnd::btnappClick() {
  // The literal's own terminator supplies the second null that ends the filter list.
  const std::wstring file = AskFileName(DialogOwner(), L"exe\0*.exe;*.cmd;*.bat\0", L"exe",
                                         OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_FORCESHOWHIDDEN | OFN_DONTADDTORECENT);
  if (file.empty()) return;
  // The rule is stored with no command line. The row gets its folder and file but no rule record.
  FMonitor.AddMoniteProcess(file, L"", op);
  const size_t slash = file.find_last_of(L'\\');
  AddProgramRow(L"", slash == std::wstring::npos ? std::wstring() : file.substr(0, slash), FileNamePartOf(file),
                nullptr);
  lvApp->Invalidate();
}

void TfrmSettingWnd::btnwinClick() {
  TFrmCatch picker(DialogOwner());
  picker.captWind = true;
  std::vector<HWND> hide = WindowsToHide;
  // When no windows to hide are named, the dialog's own window is hidden while picking.
  if (hide.empty()) hide.push_back(DialogOwner());
  if (RunPicker(picker, hide) != mrOk || !picker.fCurWin) return;
  auto info = std::make_unique<TPopWinInfo>();
  FillPopWinInfo(picker.fCurWin, *info);
  // The picked window becomes a user rule for this page's operation.
  info->op = op;
  info->user = true;
  FMonitor.Helper->AddCustomPopupWnd(*info);
  TWrenLvItem* row = AddWindowRow(std::move(info));
  // The size column fills at the next load.
  if (TWrenLvSubitem* size = row->SubItem(1)) size->Caption.clear();
  lvApp->Invalidate();
}

RECT TfrmSettingWnd::RemoveIconRect(const TWrenLvItem* row) const {
  const RECT r = lvApp->ItemRect(row);
  // A row that is not laid out gives an empty rectangle, which no point lies in.
  if (IsRectEmpty(&r)) return RECT{};
  const double f = lvApp->DFactor();
  const int size = static_cast<int>(std::lround(IconSize * f));
  // At factor 1.5 the cross is 24 pixels, and its left edge is the row's left plus the list's
  // width, less 54 pixels.
  const int left = r.left + lvApp->Width() - static_cast<int>(std::lround(IconFromRight * f));
  const int top = r.top + (r.bottom - r.top - size) / 2;
  return RECT{left, top, left + size, top + size};
}

void TfrmSettingWnd::DrawRemoveIcon(TWrenCanvas& canvas, TWrenLvItem* row, const RECT&) {
  // Only the row under the mouse shows its cross.
  if (row != FMouseItem) return;
  const RECT icon = RemoveIconRect(row);
  if (IsRectEmpty(&icon)) return;
  // A round button with a cross, red while the mouse is on it.
  canvas.FillEllipse(icon, FIconHot ? RemoveRed : WrenRGB(0xB0, 0xB0, 0xB0));
  // A 16-pixel cross gets a 5-pixel inset and 2-pixel strokes. The minus one keeps the diagonals
  // inside the circle's box.
  const int w = icon.right - icon.left, pad = w * 5 / 16, t = std::max(1, w / 8);
  canvas.Line(icon.left + pad, icon.top + pad, icon.right - pad - 1, icon.bottom - pad - 1, 0xFFFFFF, 255, t);
  canvas.Line(icon.right - pad - 1, icon.top + pad, icon.left + pad, icon.bottom - pad - 1, 0xFFFFFF, 255, t);
}

void TfrmSettingWnd::RowMouseMove(TWrenLvItem* row, int x, int y) {
  const RECT icon = RemoveIconRect(row);
  const bool hot = PtInRect(&icon, POINT{x, y}) != FALSE;
  // Moves within the same row and the same hover state repaint nothing. Otherwise the old row is
  // repainted without its cross.
  if (row == FMouseItem && hot == FIconHot) return;
  if (FMouseItem && FMouseItem != row) lvApp->InvalidateItem(FMouseItem);
  FMouseItem = row;
  FIconHot = hot;
  lvApp->InvalidateItem(row);
}

void TfrmSettingWnd::RowMouseUp(TWrenLvItem* row, int x, int y) {
  const RECT icon = RemoveIconRect(row);
  // Only a release on a row's cross removes anything.
  if (!row || !PtInRect(&icon, POINT{x, y})) return;
  auto* data = static_cast<TRow*>(row->Data);
  if (!data) return;
  try {
    // Window rows remove by their rule record. Program rows remove by the file column, which is
    // SubItem(1), after the folder.
    if (data->Kind == WindowKind) {
      if (data->Wnd) FMonitor.Helper->RemoveCustomPopupWnd(*data->Wnd);
    } else if (const TWrenLvSubitem* file = row->SubItem(1)) {
      // A rule stored with a command line is only found with it.
      FMonitor.RemoveMoniteProcess(file->Caption, data->App ? data->App->params : std::wstring());
    }
  } catch (const std::exception& e) {
    DebugLog(L"frmSettingWnd: removing a rule failed: %hs", e.what());
    // On failure the row stays visible.
    return;
  }
  if (FMouseItem == row) FMouseItem = nullptr;
  // The row is hidden rather than deleted, so its record and pointer stay valid until the next
  // load.
  row->SetVisible(false);
  lvApp->ItemsChanged();
  lvApp->Invalidate();
}

void TfrmSettingWnd::btnexportClick() {
  // An empty list writes no file.
  if (lvApp->Count() == 0) return;
  const std::wstring file = AskFileName(DialogOwner(), L"ini\0*.ini\0", L"ini", OFN_OVERWRITEPROMPT, true);
  if (file.empty()) return;
  ExportTo(file);
}

bool TfrmSettingWnd::ExportTo(const std::wstring& fileName) {
  // Rows added in this showing carry no rule record: the list is taken from
  // the rules again, so every row is written whole.
  LoadList();
  TProfileIni ini(fileName);
  // ok stays false once any write fails. The && chain stops a section at its first failed write,
  // and later rows are still written.
  bool ok = true;
  for (int i = 0; i < lvApp->Count(); ++i) {
    const TWrenLvItem* item = lvApp->Items(i);
    const auto* row = static_cast<const TRow*>(item->Data);
    // Hidden rows, whose rules were removed, are not written.
    if (!item->Visible() || !row) continue;
    if (row->Wnd) {
      const TPopWinInfo& w = *row->Wnd;
      // Rules with the same class and size fall into one section, and the later rule overwrites
      // the earlier one's keys.
      const std::wstring section = WindowSectionName(w);
      ok = ini.WriteString(section, L"title", w.Title) && ini.WriteString(section, L"clsname", w.WinClass) &&
           ini.WriteInteger(section, L"width", w.width) && ini.WriteInteger(section, L"height", w.height) &&
           ini.WriteInteger(section, L"op", w.op) && ok;
    } else if (row->App) {
      const TAdAppInfo& a = *row->App;
      const std::wstring section = ProgramSectionName(a.exeName);
      ok = ini.WriteString(section, L"title", a.Title) && ini.WriteString(section, L"filename", a.exeName) &&
           ini.WriteString(section, L"params", a.params) && ini.WriteInteger(section, L"block", a.block) && ok;
    }
  }
  // All-null arguments make the system flush its cached INI data to the file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, fileName.c_str());  // flush
  return ok;
}

void TfrmSettingWnd::btnImportClick() {
  const std::wstring file = AskFileName(DialogOwner(), L"ini\0*.ini\0", L"ini",
                                         OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_FORCESHOWHIDDEN | OFN_DONTADDTORECENT);
  if (file.empty()) return;
  ImportFrom(file);
}

void TfrmSettingWnd::ImportFrom(const std::wstring& fileName) {
  TAdFixHelper& helper = *FMonitor.Helper;
  // Each section is read and added on its own, so one failing rule is logged and the rest still
  // import.
  for (const std::wstring& section : ReadSectionNames(fileName)) {
    const TImportedRule rule = RuleFromSection(ReadSectionLines(fileName, section));
    try {
      if (rule.Window)
        helper.AddCustomPopupWnd(rule.Wnd);
      else
        helper.AddCustomAdApp(rule.FileName, rule.Params, rule.Block);
    } catch (const std::exception& e) {
      DebugLog(L"frmSettingWnd: importing [%ls] failed: %hs", section.c_str(), e.what());
    }
  }
  // Reloading shows the imported rules that match this page's operation.
  LoadList();
}

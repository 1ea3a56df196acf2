#include "app/LangTexts.h"

#include <cwctype>

namespace {

void ReplaceFirst(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  const size_t at = text.find(what);
  if (at != std::wstring::npos) text.replace(at, what.size(), with);
}

}  // namespace

std::wstring BlockCountText(int fileBlockTimes, int wndBlockTimes, int appBlockTimes, TLanguage& language) {
  const struct {
    int Count;
    const TLangTextDef& Label;
  } counters[] = {{fileBlockTimes, LangText::AdIcon}, {wndBlockTimes, LangText::PopWin}, {appBlockTimes, LangText::AdApp}};
  std::wstring parts;
  for (const auto& c : counters) {
    if (c.Count <= 0) continue;
    std::wstring part = Tr(parts.empty() ? LangText::BlockCount : LangText::BlockCountNext, language);
    ReplaceFirst(part, L"%1", Tr(c.Label, language));
    ReplaceFirst(part, L"%2", std::to_wstring(c.Count));
    parts += part;
  }
  return parts.empty() ? parts : TotalBlockLead(language) + parts;
}

std::wstring TotalBlockLead(TLanguage& language) {
  // Language files cannot keep a trailing blank (the reader trims values), so
  // the blank between the lead and the first counter is put back here.
  std::wstring text = Tr(LangText::TotalBlock, language);
  if (!text.empty() && !iswspace(text.back())) text += L' ';
  return text;
}

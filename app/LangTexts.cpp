#include "app/LangTexts.h"

#include <cwctype>

std::wstring BlockCountText(int fileBlockTimes, int wndBlockTimes, int appBlockTimes, TLanguage& language) {
  const struct {
    int Count;
    const TLangTextDef& Label;
  } counters[] = {{fileBlockTimes, LangText::AdIcon}, {wndBlockTimes, LangText::PopWin}, {appBlockTimes, LangText::AdApp}};
  std::wstring parts;
  for (const auto& c : counters) {
    if (c.Count <= 0) continue;
    if (!parts.empty()) parts += L",";
    parts += Tr(c.Label, language) + L":" + std::to_wstring(c.Count);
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

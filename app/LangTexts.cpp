#include "app/LangTexts.h"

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
  return parts.empty() ? parts : Tr(LangText::TotalBlock, language) + parts;
}

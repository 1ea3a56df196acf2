#pragma once
// The category that checks the browser's start page. It has no description of
// its own: its TypeInfo stays empty.

#include <string>

#include "engine/AdFixHelper.h"

class TIEScaner : public TBaseExecItem {
public:
  static const wchar_t* const StartPageKey;
  static const wchar_t* const StartPageValue;
  static const wchar_t* const BlankStartPage;
  // Pages on this domain are the browser's own and are never listed.
  static const wchar_t* const MakerDomain;

protected:
  void DoFix() override;
  void DoScan() override;

  void AddHomePage(HKEY root, const std::wstring& url);
  void FixHomePage(const TAdHomePage& item);
};

#pragma once
// The category that checks the browser's start page. It has no description of
// its own: its TypeInfo stays empty.

#include "engine/AdFixHelper.h"

class TIEScaner : public TBaseExecItem {
protected:
  void DoFix() override;
  void DoScan() override;
};

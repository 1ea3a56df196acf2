#pragma once
// Painting the result list's rows: the row image, the item's title and
// description, its treatment and the Ignore link.

#include <windows.h>

#include "app/ScanResultTexts.h"
#include "engine/Items.h"
#include "wrenui/WrenCanvas.h"

// Draws runs of one line from x, cutting the last run that does not fit with an ellipsis.
void DrawRuns(TWrenCanvas& canvas, const TTextLine& line, RECT r, TWrenFont font, bool bold);

// Paints one result row into rect (image may be null) and records where its
// Ignore link is in item.BtnRect; linkHot: the pointer is over the link.
void PaintResultRow(TWrenCanvas& canvas, TLnkItem& item, const TWrenBitmap32* image, bool linkHot, TWrenFont font,
                    double dfactor, const RECT& rect);

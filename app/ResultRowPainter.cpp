/*
 * Paints one result row in fixed columns that are laid out at 96 dpi and scaled by the display
 * factor: the row image, a title and description pair centred vertically, the treatment text, and
 * the underlined Ignore link at the right edge. PaintResultRow also stores the link's rectangle in
 * the item, so a later click can be tested against the place where the link was drawn. DrawRuns
 * lays styled runs side by side on one line.
 */
#include "app/ResultRowPainter.h"

#include <algorithm>

#include "app/LangTexts.h"
#include "wrenui/WrenScrollBar.h"

namespace {

// Row layout at 96 dpi (the row's own coordinates).
constexpr int RowTextLeft = 60, RowIconLeft = 26, RowTextRight = 540, TreatmentLeft = 560, TreatmentRightGap = 100,
              LinkGap = 20;

}  // namespace

void DrawRuns(TWrenCanvas& canvas, const TTextLine& line, RECT r, TWrenFont font, bool bold) {
  int x = r.left;
  for (const TTextRun& run : line) {
    // Runs that start past the right edge are skipped. Each run's own rectangle is clipped to that
    // edge, so only the run crossing it gets an ellipsis.
    if (x >= r.right) break;
    font.Bold = bold || run.Bold;
    font.Color = run.Color;
    const int w = WrenMeasureTextRun(run.Text, font, canvas.DFactor());
    TWrenTextFormat fmt;
    fmt.Ellipsis = true;
    canvas.DrawText(run.Text, RECT{x, r.top, std::min<int>(r.right, x + w + 2), r.bottom}, font, fmt);
    x += w;
  }
}

void PaintResultRow(TWrenCanvas& canvas, TLnkItem& item, const TWrenBitmap32* image, bool linkHot, TWrenFont font,
                    double dfactor, const RECT& rect) {
  auto Scaled = [dfactor](int v) { return WrenScaled(v, dfactor); };
  // The row image, drawn at its own size.
  if (image) {
    const int x = rect.left + Scaled(RowIconLeft);
    const int y = rect.top + (rect.bottom - rect.top - image->Height()) / 2;
    canvas.DrawImage(*image, RECT{x, y, x + image->Width(), y + image->Height()});
  }
  // The sample holds a tall capital, a descender and a CJK glyph, so the height fits any script.
  // For example, a 60-pixel row with 16-pixel lines puts the pair at top + (60 - 34) / 2 = 13.
  const int lineHeight = WrenMeasureText(L"Ag国", font, dfactor).cy;
  const int pairTop = rect.top + (rect.bottom - rect.top - (2 * lineHeight + 2)) / 2;
  const int textLeft = rect.left + Scaled(RowTextLeft) + 5, textRight = rect.left + Scaled(RowTextRight);
  TWrenTextFormat fmt;
  fmt.Ellipsis = true;
  font.Color = ResultColors::Text;
  canvas.DrawText(RowTitle(item), RECT{textLeft, pairTop, textRight, pairTop + lineHeight}, font, fmt);
  font.Color = ResultColors::Description;
  canvas.DrawText(RowDescription(item),
                  RECT{textLeft, pairTop + lineHeight + 2, textRight, pairTop + 2 * lineHeight + 2}, font, fmt);

  const int treatmentRight = rect.right - Scaled(TreatmentRightGap);
  font.Color = ResultColors::Treatment;
  canvas.DrawText(TreatmentText(item), RECT{rect.left + Scaled(TreatmentLeft), rect.top, treatmentRight, rect.bottom},
                  font, fmt);

  // The link fills the space right of the treatment, less one gap on each side. At factor 1, in a
  // row from 0 to 700, the treatment ends at 600 and the link spans 620 to 680.
  const RECT link{treatmentRight + Scaled(LinkGap), rect.top, rect.right - Scaled(LinkGap), rect.bottom};
  item.BtnRect = TItemRect{link.left, link.top, link.right, link.bottom};
  font.Underline = true;
  font.Color = linkHot ? ResultColors::LinkHot : ResultColors::Link;
  TWrenTextFormat linkFmt = fmt;
  linkFmt.Align = waCenter;
  canvas.DrawText(Tr(LangText::Ignore), link, font, linkFmt);
}

/*
 * Keeps named styles in one fixed collection per control kind, and draws a control's background
 * from the first usable source. Styles stamps the chosen collection with its manager and kind
 * before returning it. Items added afterwards therefore capture both, and their change callback
 * raises the manager's OnStyleChange with their index. WrenDrawBackground asks
 * WrenChooseBackground for the source in the order skin, image set, own image, colours. It draws
 * the state's strip cell through DrawStrip or fills and frames a rounded rectangle.
 */
#include "wrenui/WrenStyle.h"

#include "wrenui/WrenForm.h"

TStyleComponent::TStyleComponent(TWrenComponent* owner) : TWrenComponent(owner), Dfactor(TWrenForm::ScreenDFactor()) {}

// Items are held by unique_ptr, so the reference returned here stays valid when later Adds grow
// the vector.
TWrenStyleItem& TWrenStyleManager::TCollection::Add(const std::wstring& name) {
  auto item = std::make_unique<TWrenStyleItem>();
  item->Name = name;
  // The index is the count before the push, so the third item added reports index 2, matching
  // Items(2).
  const int index = Count();
  TWrenStyleManager* manager = FManager;
  const TWrenStyleKind kind = FKind;
  // The callback copies the manager pointer, kind and index, so a change notifies without the item
  // knowing its collection.
  item->FOnChange = [manager, kind, index] {
    if (manager) WrenFire(manager->OnStyleChange, kind, index);
  };
  FItems.push_back(std::move(item));
  return *FItems.back();
}

// Linear search by exact name: with duplicate names the first wins, and -1 means no match.
int TWrenStyleManager::TCollection::IndexOf(const std::wstring& name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Name == name) return static_cast<int>(i);
  return -1;
}

TWrenStyleManager::TCollection& TWrenStyleManager::Styles(TWrenStyleKind kind) {
  // at() throws std::out_of_range for a kind outside 0..skKindCount-1.
  TCollection& list = FLists.at(kind);
  // Re-stamped on every call, so each collection handed out carries its manager and kind before
  // any Add.
  list.FManager = this;
  list.FKind = kind;
  return list;
}

// Checked strictly in order: skin false, image set true and own image true gives bkImgSet.
TWrenBackSource WrenChooseBackground(bool skinRectSet, bool imgSetHasImage, bool imgResHasImage) {
  if (skinRectSet) return bkSkin;
  if (imgSetHasImage) return bkImgSet;
  if (imgResHasImage) return bkImgRes;
  return bkColors;
}

namespace {
void DrawStrip(TWrenCanvas& canvas, const RECT& rect, const TWrenBitmap32& img, const RECT& strip, int stateCount,
               const TWrenUIPadding& split, TWrenUIBtnStatus state, uint8_t alpha) {
  const RECT cell = WrenStripCell(strip, stateCount, WrenStateCell(state, stateCount));
  // This takes the state's cell out of a strip of stateCount cells, through WrenStateCell and
  // WrenStripCell.
  if (IsRectEmpty(&cell)) return;  // a strip without a whole cell draws nothing
  canvas.DrawCell(img, cell, split, rect, alpha);
}
}  // namespace

bool WrenDrawStateImage(TWrenCanvas& canvas, const RECT& rect, const TWrenImgSet& set, TWrenUIBtnStatus state,
                        uint8_t alpha) {
  // Returns false without drawing when there is no image or StateCount is not positive.
  if (set.Empty() || set.StateCount <= 0) return false;
  // The whole image is the strip.
  DrawStrip(canvas, rect, *set.Img, RECT{0, 0, set.Img->Width(), set.Img->Height()}, set.StateCount, set.Split, state,
            alpha);
  return true;
}

TWrenBackSource WrenDrawBackground(TWrenCanvas& canvas, const RECT& rect, TWrenUIBtnStatus state, const TWrenLook& look) {
  // A skin counts only when its rectangle is set and the skin bitmap has pixels. A rectangle
  // without a bitmap falls through to the image set.
  const bool skin = look.Skin && !look.Skin->Empty() && look.SkinBmp && !look.SkinBmp->Empty();
  const TWrenBackSource source =
      WrenChooseBackground(skin, look.ImgSet && !look.ImgSet->Empty(), look.ImgRes && !look.ImgRes->Empty());
  switch (source) {
    case bkSkin: {
      // Right and Bottom are coordinates, not sizes, so they copy straight into the RECT.
      const TWrenUIRect& r = look.Skin->Rect;
      DrawStrip(canvas, rect, *look.SkinBmp, RECT{r.Left, r.Top, r.Right, r.Bottom}, look.Skin->StateCount,
                look.Skin->Split, state, look.Alpha);
      break;
    }
    case bkImgSet:
      WrenDrawStateImage(canvas, rect, *look.ImgSet, state, look.Alpha);
      break;
    case bkImgRes:
      WrenDrawStateImage(canvas, rect, *look.ImgRes, state, look.Alpha);
      break;
    case bkColors: {
      // Transparent skips only the fill; the border is still framed, in the fixed grey when
      // disabled.
      if (!look.Transparent) canvas.FillRoundRect(rect, look.RoundValue, look.Colors.ForState(state), look.Alpha);
      const TWrenColor border = state == bsDisable ? WrenDisabledBorder : look.BorderColor;
      canvas.FrameRoundRect(rect, look.RoundValue, border, look.Alpha);
      break;
    }
  }
  return source;
}

#pragma once
// The value types of the skin model: states, splits, rectangles inside a skin
// bitmap, per-DPI image sizes and the small enumerations that forms store.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Colours are kept as the form files keep them: $00BBGGRR. WrenColorNone
// means "do not draw this fill or border".
using TWrenColor = uint32_t;
constexpr TWrenColor WrenColorNone = 0x1FFFFFFF;
constexpr TWrenColor WrenRGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }
constexpr uint8_t WrenRed(TWrenColor c) { return c & 0xFF; }
constexpr uint8_t WrenGreen(TWrenColor c) { return (c >> 8) & 0xFF; }
constexpr uint8_t WrenBlue(TWrenColor c) { return (c >> 16) & 0xFF; }
// The border every disabled control gets, whatever its own border colour.
constexpr TWrenColor WrenDisabledBorder = 0x808080;
// The ink of text (and text-like marks) in a disabled control.
constexpr TWrenColor WrenDisabledText = 0xA0A0A0;

// Raised where a control is put together wrongly (a programming error).
class EWrenUIError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum TWrenDrawStyle { DsOwner, DsColor, DsStyle };
enum TWrenUIBtnStatus { bsNormal, bsOver, bsDown, bsDisable, bsSelect };
enum TWrenUIStdBtnStatus { bsStdNormal, bsStdOver, bsStdDown, bsStdDisable, bsStdFocus };
enum TWrenUILayout { wlGlphyLeft, wlGlphyTop, wlGlphyRight, wlGlphyBottom };
enum TWrenUISortKind { WSkNone, WSkUP, WSkDown };
enum TWrenUIListViewStyle { WvsIcon, WvsList, WvsReport };
enum TWrenUIFormState { WisNormal, WisMax };
enum TWrenUIFormBtn { WbiClose, WbiMenu, WbiMinimize, WbiMaximize, WbiSkin };
enum TWrenCbStyle { CbsSimple, CbsDropDown, CbsDropDownList };
enum TWrenUIBackMode { BmNone, BmGradual, BmTexture };
enum TWrenUITextureMode { tmTiled, tmStretched, tmCenter, tmNormal };
enum TWrenUIBorder { FbLeft, FbTop, FbRight, FbBottom };

// A small set over an enumeration of at most 32 members.
template <typename E>
class TWrenSet {
public:
  constexpr TWrenSet() = default;
  constexpr TWrenSet(std::initializer_list<E> items) {
    for (E e : items) FBits |= 1u << e;
  }
  constexpr bool Has(E e) const { return (FBits >> e) & 1u; }
  constexpr void Include(E e) { FBits |= 1u << e; }
  constexpr void Exclude(E e) { FBits &= ~(1u << e); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TWrenSet&) const = default;

private:
  uint32_t FBits = 0;
};
using TWrenUIBorders = TWrenSet<TWrenUIBorder>;
using TWrenUIFormBtns = TWrenSet<TWrenUIFormBtn>;

// The inner, stretchable rectangle of one image cell, in cell coordinates.
struct TWrenUIPadding {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::function<void()> OnChange;

  void Set(int left, int top, int right, int bottom) {
    Left = left < 0 ? 0 : left;
    Top = top < 0 ? 0 : top;
    Right = right < 0 ? 0 : right;
    Bottom = bottom < 0 ? 0 : bottom;
    if (OnChange) OnChange();
  }
  bool Valid() const { return Left < Right && Top < Bottom; }
  bool HorValid() const { return Left < Right; }
};

struct TWrenHorSplit { int X1 = 0, X2 = 0; };
struct TWrenVerSplit { int Y1 = 0, Y2 = 0; };

// A rectangle inside a skin bitmap; -1 everywhere means "not set".
struct TWrenUIRect {
  int Left = -1, Top = -1, Right = -1, Bottom = -1;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Empty() const { return Left < 0 || Top < 0 || Width() <= 0 || Height() <= 0; }
};

struct TWrenUISizeItem {
  std::wstring Name;
  int Width = 0, Height = 0;
  double DFactor = 1.0;
};

// Image sizes for the DPI factors 1.0, 1.25, 1.5, ... of one image set.
class TWrenUISizes {
public:
  // Adds the next size item: dpi0 is 16 x 16 at 1.0, each further item is
  // the previous factor + 0.25 and the first item's size times that factor.
  TWrenUISizeItem& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TWrenUISizeItem& Items(int i) { return FItems.at(i); }
  const TWrenUISizeItem& Items(int i) const { return FItems.at(i); }
  void Clear() { FItems.clear(); }

private:
  std::vector<TWrenUISizeItem> FItems;
};

// Base of the image sets that carry per-DPI sizes.
class TWrenUISet {
public:
  TWrenUISizes Sizes;
  // The size of the set's images at the given DPI factor: the item whose
  // factor equals it exactly, else (or when that item's width is 0) the last.
  int GetDPIWidth(double dfactor) const;
  int GetDPIHeight(double dfactor) const;
};

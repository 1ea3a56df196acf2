#pragma once
// The older controls' non-client painter: it keeps a form's ordinary window
// but draws the caption bar, the caption buttons and the border itself, with
// PNG strips on the window's own device context. TVexaNcResource holds the
// look (sizes at 96 dpi, colours, pictures, hints); TVexaCoustomPaintor takes
// over one window's procedure and passes on every message it does not finish.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wrenui/WrenBitmap.h"
#include "wrenui/WrenPictures.h"

enum TVexaNcBtnEnum {
  wnbNULL, wnbCaption, wnbLogo, wnbCustom1, wnbSkin, wnbMenu, wnbMinimize, wnbMaximize, wnbClose
};

// A set of TVexaNcBtnEnum values.
class TVexaShowNcBtns {
public:
  TVexaShowNcBtns() = default;
  TVexaShowNcBtns(std::initializer_list<TVexaNcBtnEnum> items) {
    for (TVexaNcBtnEnum b : items) FBits |= 1u << b;
  }
  bool Has(TVexaNcBtnEnum b) const { return (FBits >> b) & 1u; }

private:
  unsigned FBits = 0;
};

// A caption button: a PNG strip of BtnStateCount cells (normal, over, down).
struct TVexaCaptionBtn {
  TWrenImage32 ImgBtn;
  int BtnStateCount = 3;
  std::wstring Hint;
  int Left = 0, Right = 0, Top = 0;  // offsets at 96 dpi
  int Tag = 0;
  TVexaNcBtnEnum BtnType = wnbNULL;
  // The cell's size in pixels (the strip is drawn for the window's scale).
  int Width() const;
  int Height() const;
};

struct TVexaMaxBtn : TVexaCaptionBtn {
  TWrenImage32 ImgRestore;  // shown while the window is maximised
};

// Each limit in pixels at 96 dpi, -1 for none.
struct TVexaWndFixSize {
  int MinWidth = -1, MinHeight = -1, MaxWidth = -1, MaxHeight = -1;
};

struct TVexaFont {
  std::wstring Name = L"Microsoft YaHei";
  int Size = 9;  // points
  bool Bold = false;
  COLORREF Color = RGB(255, 255, 255);
};

struct TVexaFormCaption {
  int Height = 26;
  TWrenImage32 ImgBkgr;
  COLORREF ColorBkgr = GetSysColor(COLOR_ACTIVECAPTION);
  std::wstring Text;
  int TextLeftFix = 4;
  int TextTopFix = 0;
  TVexaFont Font;
};

struct TVexaFormClient {
  COLORREF ColorBkgr = GetSysColor(COLOR_WINDOW);
};

struct TVexaFormBorder {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  COLORREF ColorBkgr = GetSysColor(COLOR_ACTIVEBORDER);
  bool ShowNotDWM = true;
};

// How the skin picture covers the window (its frame shows what falls on it).
enum TVexaSkinDrawMode {
  vsdStretch,  // stretched over the whole window by SkinSplit (in one piece without a valid split)
  vsdTile,     // repeated from the window's top-left corner at its own size
  vsdCenter,   // once at its own size, centred; the frame's colours around it
};

// The skin laid under the window's frame, and the shadow around the window.
// Sizes and splits are at 96 dpi; both pictures are scaled to the window's
// display factor when drawn.
struct TVexaFormSkin {
  bool Active = false;
  TWrenImage32 Skin;
  // Its nine parts by ShadowSplit: the centre lies under the window, the
  // margins around the split lie outside it (a split that is not valid: no shadow).
  TWrenImage32 Shadow;
  TVexaSkinDrawMode DrawMode = vsdStretch;
  TWrenUIPadding SkinSplit;
  TWrenUIPadding ShadowSplit;
};

// The hint window of a resource: a small top-most window showing one text.
class TVexaHintWindow {
public:
  static constexpr wchar_t ClassName[] = L"TVexaHintWindow";
  TVexaHintWindow() = default;
  ~TVexaHintWindow();
  TVexaHintWindow(const TVexaHintWindow&) = delete;
  TVexaHintWindow& operator=(const TVexaHintWindow&) = delete;
  // Shows text with its top-left corner below and right of the screen point.
  void Show(POINT screenPt, const std::wstring& text);
  void Hide();
  bool Visible() const { return FHwnd && IsWindowVisible(FHwnd); }
  HWND Handle() const { return FHwnd; }

private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND FHwnd = nullptr;
  HFONT FFont = nullptr;
};

class TVexaNcResource {
public:
  int BtnTopFix = 0;
  int BtnRightFix = 0;
  TVexaCaptionBtn BtnCustom1, BtnMenu, BtnSkin, BtnMinimize, BtnClose;
  TVexaMaxBtn BtnMaximize;
  TVexaCaptionBtn FormLogo;
  TVexaFormCaption FormCaption;
  TVexaFormClient FormClient;
  TVexaFormBorder FormBorder;
  TVexaFormSkin LayerSkin;
  bool ShowHint = true;
  // Raised after the skin changed and the windows painted with this resource drew again.
  std::function<void(TVexaNcResource*)> OnSkinChanged;

  TVexaNcResource();
  TVexaNcResource(const TVexaNcResource&) = delete;
  TVexaNcResource& operator=(const TVexaNcResource&) = delete;
  // Makes the picture the active skin with the draw mode: from a file of any
  // format the imaging component reads (PNG, JPEG, BMP, GIF...), from such a
  // file's bytes, or from a picture already decoded. False, and the skin as
  // it was, when there is no picture to be had.
  bool LoadSkinPic(const std::wstring& fileName, TVexaSkinDrawMode mode);
  bool LoadSkinPic(const void* data, size_t size, TVexaSkinDrawMode mode);
  bool LoadSkinPic(TWrenImage32 picture, TVexaSkinDrawMode mode);
  // After LayerSkin was changed by hand: the windows painted with this
  // resource draw their frame and shadow again, then OnSkinChanged.
  void SkinChanged();
  // The built-in caption button strips (the control library's glyphs in
  // three cells) for a display factor; the colours are those of the caption.
  void LoadDefaultButtons(double dfactor);
  void ActiveHint(POINT screenPt, const std::wstring& text);
  void HideHint();
  const TVexaHintWindow& HintWindow() const { return FHint; }
  TVexaCaptionBtn* Button(TVexaNcBtnEnum kind);

private:
  TVexaHintWindow FHint;
};

// Three state cells (normal, over, down) of a caption glyph over whatever
// the caption shows: normal clear, over lighter, down darker.
TWrenImage32 VexaCaptionStrip(TWrenPicture glyph, double dfactor, int cellW, int cellH);

// A click-through pop-up that shows one picture of its own size with its
// alpha (the held picture over a window, the shadow around it).
class TVexaLayerWindow {
public:
  static constexpr wchar_t ClassName[] = L"TVexaLayerWindow";
  TVexaLayerWindow() = default;
  ~TVexaLayerWindow();
  TVexaLayerWindow(const TVexaLayerWindow&) = delete;
  TVexaLayerWindow& operator=(const TVexaLayerWindow&) = delete;
  // Shows the picture with its top-left corner at pos, placed after insertAfter
  // in the Z order (nullptr: where it is); the window is made on first use,
  // owned by owner.
  bool Show(TWrenBitmap32& picture, POINT pos, HWND insertAfter, HWND owner);
  void Hide();
  void Destroy();
  HWND Handle() const { return FHwnd; }
  bool Visible() const { return FHwnd && IsWindowVisible(FHwnd); }

private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND FHwnd = nullptr;
};

// Where a caption button was drawn.
struct TVexaNcBtnDrawRec {
  bool AlignLeft = false;
  RECT Rect{};  // window coordinates
  TVexaNcBtnEnum Btn = wnbNULL;
  int Tag = 0;
};

// An extra caption button: its picture (Btn.ImgBtn) or, without one, a cell
// as wide as its caption; the caption is written over it in the caption's
// font. Its drawing record carries wnbCustom1 and its place in ExtenBtns
// counted from 1 as the tag.
struct TVexaExtenBtn {
  std::wstring Caption;
  TVexaCaptionBtn Btn;
  bool AlignLeft = false;
  bool Visiable = true;
};

class TVexaCoustomPaintor {
public:
  explicit TVexaCoustomPaintor(TVexaNcResource* resource = nullptr);
  virtual ~TVexaCoustomPaintor();
  TVexaCoustomPaintor(const TVexaCoustomPaintor&) = delete;
  TVexaCoustomPaintor& operator=(const TVexaCoustomPaintor&) = delete;

  TVexaNcResource* Resource = nullptr;
  TVexaShowNcBtns ShowBtns{wnbCaption, wnbLogo, wnbMinimize, wnbMaximize, wnbClose};
  bool Resizeable = true;
  bool ShowCaption = true;
  bool ShowBorder = true;
  bool ShowClient = true;
  TVexaWndFixSize FixSize;
  std::vector<TVexaExtenBtn> ExtenBtns;
  std::function<void(TVexaCoustomPaintor*, const TVexaNcBtnDrawRec&)> OnButtonClick;
  std::function<void(TVexaCoustomPaintor*, const TVexaNcBtnDrawRec&, HDC)> OnAfterDrawBtn;
  std::function<void(TVexaCoustomPaintor*)> OnUpdateNc;

  // Takes over the window's procedure; false when it already has a painter or is no window.
  bool AttachForm(HWND form);
  void Detach();
  HWND Form() const { return FForm; }
  // Recomputes the frame and repaints it.
  void Update();
  // The button's rectangle in window coordinates (empty when it is not shown).
  RECT GetNcBtnRect(TVexaNcBtnEnum kind, int tag = 0) const;
  // Shows a picture stretched over the whole window (with its alpha) until
  // UnHoldScreen; it moves with the window and hides while the window does.
  void HoldScreen(TWrenImage32 picture);
  void UnHoldScreen();
  const TVexaLayerWindow& HoldWindow() const { return FHoldLayer; }
  const TVexaLayerWindow& ShadowWindow() const { return FShadowLayer; }
  void ResetCaptionBtns();
  // The display factor the sizes are scaled by (the screen's at attach).
  double DFactor() const { return FDFactor; }
  int Scaled(int v) const;
  // The frame's widths in pixels for the window's current state.
  RECT FrameWidths() const;

protected:
  // Runs before the old procedure; true when the message was handled (result set).
  virtual bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref);
  void Layout();
  void PaintNc();
  int HitTest(POINT screenPt) const;
  int ButtonAt(POINT windowPt) const;  // index into FButtons, -1 for none
  void SetHot(int index);
  // The pointer is over the button index (-1: none): hint and hot state follow.
  void PointerAt(POINT screenPt, int index);
  void ButtonUp(POINT screenPt);
  POINT ToWindow(POINT screenPt) const;
  bool Maximized() const { return FForm && IsZoomed(FForm); }
  // The caption's font for this window's scale.
  HFONT CaptionFont() const;
  // The active skin (or the caption image) drawn into dst, whose top-left
  // pixel is the window's pixel origin; false when there is none.
  bool DrawSkin(TWrenBitmap32& dst, POINT origin, SIZE window);
  // The skin pictures scaled to this window's factor, made again when the resource's picture changes.
  const TWrenBitmap32* ScaledPicture(const TWrenImage32& picture, int slot);
  // The hold picture and the shadow follow the window's place and visibility.
  void FollowForm(bool visible);

  struct TPlaced {
    TVexaNcBtnDrawRec Rec;
    TVexaCaptionBtn* Btn = nullptr;
    const std::wstring* Caption = nullptr;  // an extra button's
  };
  HWND FForm = nullptr;
  double FDFactor = 1.0;
  std::vector<TPlaced> FButtons;
  int FHot = -1, FDown = -1;
  bool FTracking = false;
  TWrenImage32 FHold;
  TVexaLayerWindow FHoldLayer, FShadowLayer;
  struct TScaledPicture {
    TWrenImage32 From;
    double Factor = 0;
    TWrenImage32 Picture;
  } FScaled[2];
  TWrenBitmap32 FHoldFrame, FShadowFrame;  // composed at the window's size
  bool FHoldStale = true, FShadowStale = true;
};

// The published form of the painter.
class TVexaNcPaintor : public TVexaCoustomPaintor {
public:
  using TVexaCoustomPaintor::TVexaCoustomPaintor;
};

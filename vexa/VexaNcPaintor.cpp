/*
 * Draws a form's caption, border, caption buttons, skin and drop shadow itself, after subclassing
 * the form with the common-controls subclass API. TVexaNcResource holds the pictures, colours and
 * button strips, and TVexaCoustomPaintor applies them to a form. AttachForm tags the form with a
 * window property and subclasses it. HandleMessage then sizes the frame through WM_NCCALCSIZE,
 * lays out the buttons, answers hit tests and paints the non-client area into an off-screen
 * bitmap. Shadow and held-screen pictures sit in separate layered windows that FollowForm moves
 * with the form. When a resource's skin changes, it broadcasts a registered message so every
 * painter using it redraws.
 */
#include "vexa/VexaNcPaintor.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Handles.h"

namespace {

// The theme messages that would draw the system's caption over ours.
constexpr UINT WM_NCUAHDRAWCAPTION = 0x00AE;
constexpr UINT WM_NCUAHDRAWFRAME = 0x00AF;
// Identifies this painter's subclass entry, so Detach removes exactly the one AttachForm
// installed.
constexpr UINT_PTR SubclassId = 0x56584E43;
constexpr wchar_t PainterProp[] = L"TVexaNcPaintor";  // one painter per window
// Timer set on the form while the pointer is over a caption button; WM_TIMER compares wParam with
// it.
constexpr UINT_PTR HoverTimerId = 0x5658;

double ScreenFactor() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

// A fully opaque premultiplied pixel, used to fill caption and border backgrounds before anything
// is blended over them.
uint32_t Opaque(COLORREF c) { return WrenPremultiply(c, 255); }

// A hot caption button lightens what lies under it by 22 %, a pressed one darkens it by 18 %.
const uint32_t StateVeils[3] = {0, WrenPremultiply(RGB(255, 255, 255), 56), WrenPremultiply(RGB(0, 0, 0), 46)};

// Sent to every window with a painter when a resource's skin changed; lParam: the resource.
UINT SkinChangedMessage() {
  // Registered once per process and cached. The same string gives every module the same message
  // number, so all painters agree on it.
  static const UINT msg = RegisterWindowMessageW(L"TVexaNcResource.SkinChanged");
  return msg;
}

// A split given for a picture, for that picture scaled to another size.
TWrenUIPadding ScaledSplit(const TWrenUIPadding& split, const TWrenBitmap32& original, const TWrenBitmap32& scaled) {
  // Scales each margin by the ratio of scaled to original size and clamps it to the scaled size.
  // For example, Left 10 on a 100-wide picture scaled to 150 gives 15.
  const double fx = static_cast<double>(scaled.Width()) / original.Width();
  const double fy = static_cast<double>(scaled.Height()) / original.Height();
  TWrenUIPadding out;
  out.Left = std::min(scaled.Width(), static_cast<int>(std::lround(split.Left * fx)));
  out.Right = std::min(scaled.Width(), static_cast<int>(std::lround(split.Right * fx)));
  out.Top = std::min(scaled.Height(), static_cast<int>(std::lround(split.Top * fy)));
  out.Bottom = std::min(scaled.Height(), static_cast<int>(std::lround(split.Bottom * fy)));
  return out;
}

void DrawCell(TWrenBitmap32& dst, const RECT& target, const TWrenBitmap32& strip, int count, int cell) {
  // Cuts cell `cell` of a `count`-cell strip and stretches it onto `target`. An empty cell draws
  // nothing, and drawing is clipped to dst.
  const RECT src = WrenStripCell(RECT{0, 0, strip.Width(), strip.Height()}, count, cell);
  if (src.right <= src.left) return;
  const RECT clip{0, 0, dst.Width(), dst.Height()};
  WrenBlendStretch(dst, target, clip, strip, src, 255);
}

HFONT MakeFont(const TVexaFont& f, double factor) {
  // A negative height asks for the character height in pixels: points × 96/72 × factor. For
  // example, 9 pt at factor 1.5 gives −18. The caller owns the returned font.
  const int height = -static_cast<int>(std::lround(f.Size * 96.0 * factor / 72.0));
  return CreateFontW(height, 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, f.Name.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// Caption buttons and the resource

int TVexaCaptionBtn::Width() const {
  // A strip holds BtnStateCount cells side by side, so a 120-wide strip with 4 states is 30 wide.
  // It is 0 with no picture or a non-positive count, and Layout then skips the button.
  return ImgBtn && BtnStateCount > 0 ? ImgBtn->Width() / BtnStateCount : 0;
}
int TVexaCaptionBtn::Height() const { return ImgBtn ? ImgBtn->Height() : 0; }

// Builds a three-cell strip (normal, hot, pressed). Each cell is the matching veil from StateVeils
// with the glyph centred on top. It returns null for a non-positive cell size or a failed
// allocation. When the glyph gives no image, the cells are veils only.
TWrenImage32 VexaCaptionStrip(TWrenPicture glyph, double dfactor, int cellW, int cellH) {
  if (cellW <= 0 || cellH <= 0) return nullptr;
  auto strip = std::make_shared<TWrenBitmap32>();
  if (!strip->SetSize(cellW * 3, cellH)) return nullptr;
  const TWrenImage32 mark = WrenPictureImage(glyph, dfactor, RGB(255, 255, 255));
  for (int i = 0; i < 3; ++i) {
    const RECT cell{i * cellW, 0, (i + 1) * cellW, cellH};
    strip->ClearRect(cell, StateVeils[i]);
    if (!mark) continue;
    const int x = cell.left + (cellW - mark->Width()) / 2, y = (cellH - mark->Height()) / 2;
    WrenBlendStretch(*strip, RECT{x, y, x + mark->Width(), y + mark->Height()}, cell, *mark,
                     RECT{0, 0, mark->Width(), mark->Height()}, 255);
  }
  return strip;
}

// Each button records its own kind, and Layout and ButtonUp dispatch on it. The logo has a single
// state, so PaintNc always draws its first cell.
TVexaNcResource::TVexaNcResource() {
  BtnCustom1.BtnType = wnbCustom1;
  BtnMenu.BtnType = wnbMenu;
  BtnSkin.BtnType = wnbSkin;
  BtnMinimize.BtnType = wnbMinimize;
  BtnMaximize.BtnType = wnbMaximize;
  BtnClose.BtnType = wnbClose;
  FormLogo.BtnType = wnbLogo;
  FormLogo.BtnStateCount = 1;
}

// Cells are 30 px scaled, and as tall as the caption less BtnTopFix, scaled. For example, caption
// 32, fix 2 and factor 1.25 give 38 × 38. The maximise button also gets a restore strip, which
// PaintNc uses while the form is maximised.
void TVexaNcResource::LoadDefaultButtons(double dfactor) {
  const int w = static_cast<int>(std::lround(30 * dfactor));
  const int h = static_cast<int>(std::lround((FormCaption.Height - BtnTopFix) * dfactor));
  BtnClose.ImgBtn = VexaCaptionStrip(wpCaptionClose, dfactor, w, h);
  BtnMinimize.ImgBtn = VexaCaptionStrip(wpCaptionMinimize, dfactor, w, h);
  BtnMaximize.ImgBtn = VexaCaptionStrip(wpCaptionMaximize, dfactor, w, h);
  BtnMaximize.ImgRestore = VexaCaptionStrip(wpCaptionRestore, dfactor, w, h);
  BtnMenu.ImgBtn = VexaCaptionStrip(wpCaptionMenu, dfactor, w, h);
  BtnSkin.ImgBtn = VexaCaptionStrip(wpCaptionSkin, dfactor, w, h);
}

bool TVexaNcResource::LoadSkinPic(const std::wstring& fileName, TVexaSkinDrawMode mode) {
  // A picture that fails to load reaches the overload below as null or empty, so it returns false
  // and the current skin stays.
  return LoadSkinPic(WrenLoadImage(fileName), mode);
}

bool TVexaNcResource::LoadSkinPic(const void* data, size_t size, TVexaSkinDrawMode mode) {
  auto picture = std::make_shared<TWrenBitmap32>();
  // Short-circuits: when decoding fails, the skin is left untouched and no change is broadcast.
  return picture->LoadFromMemory(data, size) && LoadSkinPic(std::move(picture), mode);
}

// Replaces the skin, switches the skin layer on and tells every painter. An empty picture is
// rejected before anything changes.
bool TVexaNcResource::LoadSkinPic(TWrenImage32 picture, TVexaSkinDrawMode mode) {
  if (!picture || picture->Empty()) return false;
  LayerSkin.Skin = std::move(picture);
  LayerSkin.DrawMode = mode;
  LayerSkin.Active = true;
  SkinChanged();
  return true;
}

namespace {
// Enumeration callback. Only windows of this process that carry a painter's property get the
// message, and SendMessage waits until each has redrawn. Returning TRUE keeps the enumeration
// going.
BOOL CALLBACK TellPainter(HWND wnd, LPARAM resource) {
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == GetCurrentProcessId() && GetPropW(wnd, PainterProp)) SendMessageW(wnd, SkinChangedMessage(), 0, resource);
  return TRUE;
}
}  // namespace

void TVexaNcResource::SkinChanged() {
  // The painters keep no list of their resource's users: each window with a
  // painter hears it and the ones painted with this resource draw again.
  EnumWindows(&TellPainter, reinterpret_cast<LPARAM>(this));
  // Runs after every reached painter has handled the message, because SendMessage is synchronous.
  // EnumWindows visits top-level windows only.
  if (OnSkinChanged) OnSkinChanged(this);
}

// Maps a button kind to the resource's member. Any other value gives null.
TVexaCaptionBtn* TVexaNcResource::Button(TVexaNcBtnEnum kind) {
  switch (kind) {
    case wnbLogo: return &FormLogo;
    case wnbCustom1: return &BtnCustom1;
    case wnbSkin: return &BtnSkin;
    case wnbMenu: return &BtnMenu;
    case wnbMinimize: return &BtnMinimize;
    case wnbMaximize: return &BtnMaximize;
    case wnbClose: return &BtnClose;
    default: return nullptr;
  }
}

void TVexaNcResource::ActiveHint(POINT screenPt, const std::wstring& text) {
  // With hints off or an empty text, nothing happens, and a hint already shown stays until
  // HideHint.
  if (ShowHint && !text.empty()) FHint.Show(screenPt, text);
}
void TVexaNcResource::HideHint() { FHint.Hide(); }

// ---------------------------------------------------------------------------
// Hint window

TVexaHintWindow::~TVexaHintWindow() {
  // Destroys the popup before its font. The window's paint code selects FFont, so the font must
  // outlive it.
  if (FHwnd) DestroyWindow(FHwnd);
  if (FFont) DeleteObject(FFont);
}

LRESULT CALLBACK TVexaHintWindow::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The owner pointer is stored only after CreateWindowExW returns, so earlier messages fall
  // through to DefWindowProcW.
  auto* self = reinterpret_cast<TVexaHintWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_PAINT && self) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH back = CreateSolidBrush(RGB(255, 255, 225));
    FillRect(dc, &r, back);
    DeleteObject(back);
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // Text longer than 511 characters is cut here, but not in Show's measurement, so the box can
    // be wider than what is drawn.
    wchar_t text[512];
    GetWindowTextW(hwnd, text, 512);
    HGDIOBJ old = SelectObject(dc, self->FFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Mouse input passes through the hint and clicking never activates it, so the form under it
  // keeps its hover and focus.
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void TVexaHintWindow::Show(POINT pt, const std::wstring& text) {
  const HINSTANCE inst = GetModuleHandleW(nullptr);
  // The popup and its font are created on the first Show only. The font keeps the DPI of that
  // moment.
  if (!FHwnd) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &WndProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = ClassName;
    RegisterClassW(&wc);  // a second registration fails harmlessly
    FHwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, ClassName, L"", WS_POPUP, 0, 0, 0,
                            0, nullptr, nullptr, inst, nullptr);
    if (!FHwnd) return;
    SetWindowLongPtrW(FHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    TVexaFont f;
    f.Color = 0;
    FFont = MakeFont(f, ScreenFactor());
  }
  SetWindowTextW(FHwnd, text.c_str());
  HDC dc = GetDC(FHwnd);
  HGDIOBJ old = SelectObject(dc, FFont);
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT only measures: r ends up as the text's size, and nothing is drawn.
  DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(FHwnd, dc);
  const int pad = static_cast<int>(std::lround(6 * ScreenFactor()));
  const int cursor = GetSystemMetrics(SM_CYCURSOR);
  // The hint sits two-thirds of a cursor height below the point, for example 21 px for a 32-px
  // cursor. Its width is the text plus two pads, and its height is the text plus one pad.
  SetWindowPos(FHwnd, HWND_TOPMOST, pt.x, pt.y + cursor * 2 / 3, r.right + pad * 2, r.bottom + pad, SWP_NOACTIVATE);
  ShowWindow(FHwnd, SW_SHOWNOACTIVATE);
  InvalidateRect(FHwnd, nullptr, TRUE);
}

void TVexaHintWindow::Hide() {
  if (FHwnd) ShowWindow(FHwnd, SW_HIDE);
}

// ---------------------------------------------------------------------------
// Layer windows

TVexaLayerWindow::~TVexaLayerWindow() { Destroy(); }

void TVexaLayerWindow::Destroy() {
  if (!FHwnd) return;
  // FHwnd is cleared and the user data detached before DestroyWindow, so the WM_NCDESTROY branch
  // below finds no object to touch.
  const HWND hwnd = std::exchange(FHwnd, nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
}

LRESULT CALLBACK TVexaLayerWindow::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCDESTROY:
      // Owned by a form, it goes with the form.
      if (auto* self = reinterpret_cast<TVexaLayerWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
        self->FHwnd = nullptr;
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Puts a 32-bit picture on screen as a layered, click-through popup at pos. An empty picture, or
// one without a DC, hides the layer and returns false. The window is created on first use, or
// again after its owner destroyed it.
bool TVexaLayerWindow::Show(TWrenBitmap32& picture, POINT pos, HWND insertAfter, HWND owner) {
  if (picture.Empty() || !picture.DC()) {
    Hide();
    return false;
  }
  if (!FHwnd) {
    const HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &WndProc;
    wc.hInstance = inst;
    wc.lpszClassName = ClassName;
    RegisterClassW(&wc);  // a second registration fails harmlessly
    FHwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, ClassName, L"",
                            WS_POPUP, pos.x, pos.y, picture.Width(), picture.Height(), owner, nullptr, inst, nullptr);
    if (!FHwnd) return false;
    SetWindowLongPtrW(FHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // Finishes pending GDI drawing into the picture before UpdateLayeredWindow reads its pixels.
  GdiFlush();
  SIZE size{picture.Width(), picture.Height()};
  auto push = [&] {
    POINT origin{0, 0};
    // AC_SRC_ALPHA uses the picture's per-pixel alpha, which UpdateLayeredWindow expects
    // premultiplied.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HDC screen = GetDC(nullptr);
    const BOOL ok = UpdateLayeredWindow(FHwnd, screen, &pos, &size, picture.DC(), &origin, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    return ok != FALSE;
  };
  const bool ok = push();
  // Under Wine a layered window hidden once shows its picture again only
  // through ShowWindow, not through SetWindowPos's show flag.
  if (!IsWindowVisible(FHwnd)) ShowWindow(FHwnd, SW_SHOWNA);
  // A null insertAfter keeps the current z-order. FollowForm passes the form for the shadow, which
  // sets the shadow just behind the form.
  SetWindowPos(FHwnd, insertAfter, pos.x, pos.y, size.cx, size.cy, SWP_NOACTIVATE | (insertAfter ? 0 : SWP_NOZORDER));
  // Reports only whether the picture was pushed; the window is shown and placed either way.
  return ok;
}

void TVexaLayerWindow::Hide() {
  if (FHwnd && IsWindowVisible(FHwnd)) ShowWindow(FHwnd, SW_HIDE);
}

// ---------------------------------------------------------------------------
// The painter

TVexaCoustomPaintor::TVexaCoustomPaintor(TVexaNcResource* resource) : Resource(resource) {}

TVexaCoustomPaintor::~TVexaCoustomPaintor() { Detach(); }

// Rounds v times the DPI factor, for example 30 at 1.5 gives 45.
int TVexaCoustomPaintor::Scaled(int v) const { return static_cast<int>(std::lround(v * FDFactor)); }

// Fails when this painter already has a form, when the handle is no window, or when another
// painter's property is already on the form. The DPI factor is read once here, and Update then
// applies the new frame.
bool TVexaCoustomPaintor::AttachForm(HWND form) {
  if (FForm || !IsWindow(form)) return false;
  if (GetPropW(form, PainterProp)) return false;
  if (!SetWindowSubclass(form, &SubclassProc, SubclassId, reinterpret_cast<DWORD_PTR>(this))) return false;
  SetPropW(form, PainterProp, reinterpret_cast<HANDLE>(this));
  FForm = form;
  FDFactor = ScreenFactor();
  Update();
  return true;
}

// Undoes AttachForm: removes the subclass and the property, hides the hint and destroys both
// layered windows. Afterwards SubclassProc passes every message straight through, because FForm no
// longer matches.
void TVexaCoustomPaintor::Detach() {
  if (!FForm) return;
  RemoveWindowSubclass(FForm, &SubclassProc, SubclassId);
  RemovePropW(FForm, PainterProp);
  if (Resource) Resource->HideHint();
  FHoldLayer.Destroy();
  FShadowLayer.Destroy();
  FForm = nullptr;
}

void TVexaCoustomPaintor::Update() {
  if (!FForm) return;
  // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, so changed FrameWidths take effect
  // before Layout reads the window size.
  SetWindowPos(FForm, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
  RedrawWindow(FForm, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
  FollowForm(IsWindowVisible(FForm) != FALSE);
}

HFONT TVexaCoustomPaintor::CaptionFont() const {
  // Returns a new font on each call; the caller must delete it, as Layout and PaintNc do.
  return Resource ? MakeFont(Resource->FormCaption.Font, FDFactor) : nullptr;
}

// Slot 0 caches the skin and slot 1 the shadow. Within 0.01 of factor 1 the original is used
// unscaled. A new resample happens only when the picture pointer or the factor changes, and a
// failed resample falls back to the original.
const TWrenBitmap32* TVexaCoustomPaintor::ScaledPicture(const TWrenImage32& picture, int slot) {
  if (!picture || picture->Empty()) return nullptr;
  if (std::abs(FDFactor - 1.0) < 0.01) return picture.get();
  TScaledPicture& s = FScaled[slot];
  if (s.From != picture || s.Factor != FDFactor) {
    s.From = picture;
    s.Factor = FDFactor;
    s.Picture = WrenResample(*picture, std::max(1, Scaled(picture->Width())), std::max(1, Scaled(picture->Height())));
  }
  return s.Picture ? s.Picture.get() : picture.get();
}

// Draws the skin into dst, where dst covers the window from point origin. It returns false without
// an active skin, so the caller paints its own background. It returns true, with nothing drawn,
// when dst lies wholly outside the window.
bool TVexaCoustomPaintor::DrawSkin(TWrenBitmap32& dst, POINT origin, SIZE window) {
  if (!Resource || !Resource->LayerSkin.Active) return false;
  const TVexaFormSkin& skin = Resource->LayerSkin;
  const TWrenBitmap32* pic = ScaledPicture(skin.Skin, 0);
  if (!pic) return false;
  // The window in dst's coordinates; nothing is drawn outside it.
  const RECT whole{-origin.x, -origin.y, window.cx - origin.x, window.cy - origin.y};
  const RECT bounds{0, 0, dst.Width(), dst.Height()};
  RECT clip{};
  if (!IntersectRect(&clip, &whole, &bounds)) return true;
  const int pw = pic->Width(), ph = pic->Height();
  const RECT src{0, 0, pw, ph};
  switch (skin.DrawMode) {
    case vsdStretch:
      // Stretch mode scales the picture over the whole window through the split, so its margins
      // keep their size and only the middle stretches.
      WrenDrawCell(dst, whole, clip, *pic, src, ScaledSplit(skin.SkinSplit, *skin.Skin, *pic), 255);
      break;
    case vsdTile: {
      // Only the tiles that meet the clip.
      const int firstY = whole.top + (clip.top - whole.top) / ph * ph;
      const int firstX = whole.left + (clip.left - whole.left) / pw * pw;
      for (int y = firstY; y < clip.bottom; y += ph)
        for (int x = firstX; x < clip.right; x += pw) WrenBlendStretch(dst, RECT{x, y, x + pw, y + ph}, clip, *pic, src, 255);
      break;
    }
    case vsdCenter: {
      // The picture is centred on the window, not on dst; a picture larger than the window is cut
      // at the clip.
      const int x = whole.left + (window.cx - pw) / 2, y = whole.top + (window.cy - ph) / 2;
      WrenBlendStretch(dst, RECT{x, y, x + pw, y + ph}, clip, *pic, src, 255);
      break;
    }
  }
  return true;
}

// Places both layered windows over the form's current rectangle, or hides them when the form is
// hidden, minimised or empty. Frames are rebuilt only when marked stale or when the size changed.
void TVexaCoustomPaintor::FollowForm(bool visible) {
  if (!FForm) return;
  RECT wr{};
  GetWindowRect(FForm, &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  const bool shown = visible && !IsIconic(FForm) && w > 0 && h > 0;
  if (shown && FHold) {
    if (FHoldStale || FHoldFrame.Width() != w || FHoldFrame.Height() != h) {
      FHoldFrame.SetSize(w, h);
      const RECT all{0, 0, w, h};
      WrenBlendStretch(FHoldFrame, all, all, *FHold, RECT{0, 0, FHold->Width(), FHold->Height()}, 255);
      FHoldStale = false;
    }
    // The held picture is stretched over the whole window in a layer owned by the form, so it
    // covers the form and goes with it.
    FHoldLayer.Show(FHoldFrame, POINT{wr.left, wr.top}, nullptr, FForm);  // owned: always above the form
  } else {
    FHoldLayer.Hide();
  }

  const TVexaFormSkin* skin = Resource ? &Resource->LayerSkin : nullptr;
  // No shadow while maximised, without an active skin, or without a shadow picture. A split that
  // is not Valid also hides it.
  const TWrenBitmap32* pic = shown && !Maximized() && skin && skin->Active ? ScaledPicture(skin->Shadow, 1) : nullptr;
  const TWrenUIPadding split = pic ? ScaledSplit(skin->ShadowSplit, *skin->Shadow, *pic) : TWrenUIPadding{};
  if (!pic || !split.Valid()) {
    FShadowLayer.Hide();
    return;
  }
  // The split's margins lie outside the window, its centre under it.
  const int l = split.Left, t = split.Top, r = pic->Width() - split.Right, b = pic->Height() - split.Bottom;
  const int sw = w + l + r, sh = h + t + b;
  if (FShadowStale || FShadowFrame.Width() != sw || FShadowFrame.Height() != sh) {
    FShadowFrame.SetSize(sw, sh);
    const RECT all{0, 0, sw, sh};
    WrenDrawCell(FShadowFrame, all, all, *pic, RECT{0, 0, pic->Width(), pic->Height()}, split, 255);
    // Clears the part under the window to transparent, so only the margins show around the form.
    FShadowFrame.ClearRect(RECT{l, t, l + w, t + h}, 0);
    FShadowStale = false;
  }
  // The frame is shifted up and left by the margins and placed just behind the form in z-order,
  // without an owner.
  FShadowLayer.Show(FShadowFrame, POINT{wr.left - l, wr.top - t}, FForm, nullptr);
}

// Drops any hot or pressed index before rebuilding FButtons, since indexes from the old layout
// would point at other buttons.
void TVexaCoustomPaintor::ResetCaptionBtns() {
  FHot = FDown = -1;
  Layout();
  PaintNc();
}

// Returns the non-client widths. Top is the border's top plus the caption height. The sides and
// bottom are only kept when not maximised. For example, border 4 and caption 30 give {4,34,4,4},
// and {0,34,0,0} when maximised.
RECT TVexaCoustomPaintor::FrameWidths() const {
  RECT w{0, 0, 0, 0};
  if (!Resource) return w;
  const TVexaFormBorder& b = Resource->FormBorder;
  if (ShowBorder) {
    w.top = Scaled(b.Top);
    if (!Maximized()) {
      w.left = Scaled(b.Left);
      w.right = Scaled(b.Right);
      w.bottom = Scaled(b.Bottom);
    }
  }
  if (ShowCaption) w.top += Scaled(Resource->FormCaption.Height);
  return w;
}

// Converts a screen point to window coordinates, with the window's top-left corner at 0,0.
POINT TVexaCoustomPaintor::ToWindow(POINT pt) const {
  RECT wr{};
  GetWindowRect(FForm, &wr);
  return POINT{pt.x - wr.left, pt.y - wr.top};
}

// Rebuilds FButtons. It places buttons from the right edge leftwards in the order close, maximise,
// minimise, menu, skin, custom, then the right-aligned extras. After that it places the logo and
// left-aligned extras from the left. Buttons of zero size are skipped. With no caption the list
// stays empty.
void TVexaCoustomPaintor::Layout() {
  FButtons.clear();
  if (!FForm || !Resource || !ShowCaption) return;
  RECT wr{};
  GetWindowRect(FForm, &wr);
  const int width = wr.right - wr.left;
  const RECT frame = FrameWidths();
  const int band = frame.top;
  const int borderTop = ShowBorder ? Scaled(Resource->FormBorder.Top) : 0;
  // A button's size: its picture's cell, or for an extra button without one its caption's.
  HDC measure = nullptr;
  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  auto sizeOf = [&](const TVexaCaptionBtn& btn, const std::wstring* caption) {
    // A picture's cell is used at its own pixel size, while all margins and fixes go through
    // Scaled.
    if (btn.Width() > 0 && btn.Height() > 0) return SIZE{btn.Width(), btn.Height()};
    if (!caption || caption->empty()) return SIZE{0, 0};
    if (!measure) {
      measure = GetDC(nullptr);
      font = CaptionFont();
      oldFont = SelectObject(measure, font);
    }
    RECT r{0, 0, 0, 0};
    DrawTextW(measure, caption->c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // A caption-only button is its text's width plus 16 px, scaled. Its height is the caption
    // height less BtnTopFix, scaled.
    return SIZE{r.right + Scaled(16), Scaled(Resource->FormCaption.Height - Resource->BtnTopFix)};
  };
  int right = width - frame.right - Scaled(Resource->BtnRightFix);
  auto place = [&](TVexaCaptionBtn& btn, TVexaNcBtnEnum kind, int tag, const std::wstring* caption) {
    const SIZE size = sizeOf(btn, caption);
    if (size.cx <= 0 || size.cy <= 0) return;
    // Moving leftwards, the button's Right margin comes before it and its Left margin after it.
    right -= Scaled(btn.Right);
    const int top = borderTop + Scaled(Resource->BtnTopFix + btn.Top);
    FButtons.push_back(
        TPlaced{TVexaNcBtnDrawRec{false, RECT{right - size.cx, top, right, top + size.cy}, kind, tag}, &btn, caption});
    right -= size.cx + Scaled(btn.Left);
  };
  for (TVexaNcBtnEnum kind : {wnbClose, wnbMaximize, wnbMinimize, wnbMenu, wnbSkin, wnbCustom1})
    if (ShowBtns.Has(kind)) place(*Resource->Button(kind), kind, 0, nullptr);
  int tag = 0;
  // Tags number ExtenBtns from 1 in list order, hidden ones included. A button's tag therefore
  // stays the same when others are hidden, and OnButtonClick and GetNcBtnRect use it to tell the
  // extras apart.
  for (TVexaExtenBtn& extra : ExtenBtns) {
    ++tag;
    if (extra.Visiable && !extra.AlignLeft) place(extra.Btn, wnbCustom1, tag, &extra.Caption);
  }
  int left = frame.left;
  if (ShowBtns.Has(wnbLogo)) {
    TVexaCaptionBtn& logo = Resource->FormLogo;
    const int w = logo.Width(), h = logo.Height();
    if (w > 0 && h > 0) {
      left += Scaled(logo.Left);
      // The logo is centred vertically in the caption band below the top border, then shifted by
      // its Top.
      const int top = borderTop + (band - borderTop - h) / 2 + Scaled(logo.Top);
      FButtons.push_back(TPlaced{TVexaNcBtnDrawRec{true, RECT{left, top, left + w, top + h}, wnbLogo, 0}, &logo});
      left += w + Scaled(logo.Right);
    }
  }
  tag = 0;
  for (TVexaExtenBtn& extra : ExtenBtns) {
    ++tag;
    if (!extra.Visiable || !extra.AlignLeft) continue;
    const SIZE size = sizeOf(extra.Btn, &extra.Caption);
    if (size.cx <= 0 || size.cy <= 0) continue;
    left += Scaled(extra.Btn.Left);
    const int top = borderTop + Scaled(Resource->BtnTopFix + extra.Btn.Top);
    FButtons.push_back(TPlaced{
        TVexaNcBtnDrawRec{true, RECT{left, top, left + size.cx, top + size.cy}, wnbCustom1, tag}, &extra.Btn,
        &extra.Caption});
    left += size.cx + Scaled(extra.Btn.Right);
  }
  if (measure) {
    SelectObject(measure, oldFont);
    ReleaseDC(nullptr, measure);
  }
  if (font) DeleteObject(font);
}

// Returns an empty rectangle when no placed button matches; the kind and tag must both match.
RECT TVexaCoustomPaintor::GetNcBtnRect(TVexaNcBtnEnum kind, int tag) const {
  for (const TPlaced& p : FButtons)
    if (p.Rec.Btn == kind && p.Rec.Tag == tag) return p.Rec.Rect;
  return RECT{0, 0, 0, 0};
}

// Returns the index into FButtons of the first button containing the window point, or −1. FHot and
// FDown hold such indexes.
int TVexaCoustomPaintor::ButtonAt(POINT pt) const {
  for (size_t i = 0; i < FButtons.size(); ++i)
    if (PtInRect(&FButtons[i].Rec.Rect, pt)) return static_cast<int>(i);
  return -1;
}

int TVexaCoustomPaintor::HitTest(POINT screenPt) const {
  RECT wr{};
  GetWindowRect(FForm, &wr);
  const POINT pt = ToWindow(screenPt);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  // HitTest takes screen coordinates; points outside the window rectangle are HTNOWHERE.
  if (pt.x < 0 || pt.y < 0 || pt.x >= w || pt.y >= h) return HTNOWHERE;
  const RECT frame = FrameWidths();
  if (Resizeable && !Maximized()) {
    // The resize grip is at least 4 px scaled, or the widest of the left, right and bottom
    // borders. It covers the top edge too, so the top corners resize before any caption button is
    // hit.
    const int grip = std::max(Scaled(4), static_cast<int>(std::max({frame.left, frame.right, frame.bottom})));
    const bool l = pt.x < grip, r = pt.x >= w - grip, t = pt.y < grip, b = pt.y >= h - grip;
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (b && l) return HTBOTTOMLEFT;
    if (b && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (b) return HTBOTTOM;
    if (t) return HTTOP;
  }
  const int index = ButtonAt(pt);
  if (index >= 0) {
    switch (FButtons[index].Rec.Btn) {
      case wnbClose: return HTCLOSE;
      case wnbMinimize: return HTMINBUTTON;
      case wnbMaximize: return HTMAXBUTTON;
      // Close, minimise and maximise report the system's codes. Every other button reports
      // HTOBJECT, so clicking it does not start a caption drag.
      default: return HTOBJECT;
    }
  }
  // Anything else above the caption's bottom edge drags the window; the client is what lies inside
  // the frame widths.
  if (pt.y < frame.top) return HTCAPTION;
  if (pt.x >= frame.left && pt.x < w - frame.right && pt.y < h - frame.bottom) return HTCLIENT;
  return HTBORDER;
}

void TVexaCoustomPaintor::SetHot(int index) {
  // Repaints only on a change. Callers set FHot to −2 first when they need a repaint anyway.
  if (index == FHot) return;
  FHot = index;
  PaintNc();
}

// Paints the caption band into an off-screen bitmap and copies it to the window DC in one BitBlt.
// The left, right and bottom borders are painted the same way, part by part. It does nothing while
// the form is hidden.
void TVexaCoustomPaintor::PaintNc() {
  if (!FForm || !Resource || !IsWindowVisible(FForm)) return;
  RECT wr{};
  GetWindowRect(FForm, &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  const RECT frame = FrameWidths();
  HDC wdc = GetWindowDC(FForm);
  if (!wdc) return;
  const SIZE window{w, h};
  if (frame.top > 0 && w > 0) {
    TWrenBitmap32 back;
    if (back.SetSize(w, frame.top)) {
      const TVexaFormCaption& cap = Resource->FormCaption;
      const RECT all{0, 0, w, frame.top};
      back.Clear(Opaque(cap.ColorBkgr));
      const int borderTop = ShowBorder ? Scaled(Resource->FormBorder.Top) : 0;
      // A skin covers the caption and the top border alike.
      if (!DrawSkin(back, POINT{0, 0}, window)) {
        if (cap.ImgBkgr)
          WrenBlendStretch(back, all, all, *cap.ImgBkgr, RECT{0, 0, cap.ImgBkgr->Width(), cap.ImgBkgr->Height()}, 255);
        if (borderTop > 0) back.ClearRect(RECT{0, 0, w, borderTop}, Opaque(Resource->FormBorder.ColorBkgr));
      }
      int textLeft = frame.left + Scaled(cap.TextLeftFix);
      int textRight = w - frame.right;
      for (size_t i = 0; i < FButtons.size(); ++i) {
        const TPlaced& p = FButtons[i];
        TWrenImage32 strip = p.Btn->ImgBtn;
        if (p.Rec.Btn == wnbMaximize && Maximized() && Resource->BtnMaximize.ImgRestore)
          strip = Resource->BtnMaximize.ImgRestore;
        const int count = std::max(1, p.Btn->BtnStateCount);
        int cell = 0;
        // Cell 0 is normal, 1 is hot, and 2 is pressed while the pointer is still on it. The min()
        // below keeps it inside the strip, so the one-cell logo always draws cell 0.
        if (static_cast<int>(i) == FHot) cell = FDown == FHot ? 2 : 1;
        if (strip) DrawCell(back, p.Rec.Rect, *strip, count, std::min(cell, count - 1));
        else WrenFillBlend(back, p.Rec.Rect, all, StateVeils[cell]);  // a caption-only button
        // The title's space shrinks to the gap between the rightmost left-aligned button and the
        // leftmost right-aligned one.
        if (p.Rec.AlignLeft) textLeft = std::max<int>(textLeft, p.Rec.Rect.right + Scaled(cap.TextLeftFix));
        else textRight = std::min<int>(textRight, p.Rec.Rect.left);
      }
      wchar_t text[512] = L"";
      GetWindowTextW(FForm, text, 512);
      // A non-empty caption text in the resource replaces the window's own title, which is read up
      // to 511 characters.
      const std::wstring caption = cap.Text.empty() ? std::wstring(text) : cap.Text;
      HDC dc = back.DC();
      HFONT font = CaptionFont();
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, cap.Font.Color);
      RECT tr{textLeft, borderTop + Scaled(cap.TextTopFix), textRight, frame.top};
      DrawTextW(dc, caption.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      for (const TPlaced& p : FButtons) {
        if (!p.Caption || p.Caption->empty()) continue;
        RECT br = p.Rec.Rect;
        DrawTextW(dc, p.Caption->c_str(), -1, &br, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
      SelectObject(dc, old);
      DeleteObject(font);
      // The hook draws onto the bitmap before it is copied to the screen, so what it adds appears
      // with the caption.
      if (OnAfterDrawBtn)
        for (const TPlaced& p : FButtons) OnAfterDrawBtn(this, p.Rec, dc);
      GdiFlush();
      BitBlt(wdc, 0, 0, w, frame.top, dc, 0, 0, SRCCOPY);
    }
  }
  if (!Maximized() && (frame.left || frame.right || frame.bottom)) {
    // The left and right parts run from the caption's bottom to the window's bottom, and the
    // bottom part fills between them. The top border is already in the caption band.
    const RECT parts[3] = {RECT{0, frame.top, frame.left, h}, RECT{w - frame.right, frame.top, w, h},
                           RECT{frame.left, h - frame.bottom, w - frame.right, h}};
    for (const RECT& r : parts) {
      if (r.right <= r.left || r.bottom <= r.top) continue;
      TWrenBitmap32 part;
      if (!part.SetSize(r.right - r.left, r.bottom - r.top)) continue;
      part.Clear(Opaque(Resource->FormBorder.ColorBkgr));
      // Each part passes its own position as origin, so the skin lines up with the caption band.
      DrawSkin(part, POINT{r.left, r.top}, window);
      GdiFlush();
      BitBlt(wdc, r.left, r.top, part.Width(), part.Height(), part.DC(), 0, 0, SRCCOPY);
    }
  }
  ReleaseDC(FForm, wdc);
  if (OnUpdateNc) OnUpdateNc(this);
}

// Entering a new button shows its hint while nothing is pressed; any other change hides the hint.
// The 100 ms timer keeps polling the pointer while it is over a button. The hot button only
// follows the pointer while nothing is pressed.
void TVexaCoustomPaintor::PointerAt(POINT screenPt, int index) {
  if (index != FHot && Resource) {
    if (index >= 0 && FDown < 0) Resource->ActiveHint(screenPt, FButtons[index].Btn->Hint);
    else Resource->HideHint();
  }
  if (index >= 0) SetTimer(FForm, HoverTimerId, 100, nullptr);
  else KillTimer(FForm, HoverTimerId);
  if (FDown < 0) SetHot(index);
}

void TVexaCoustomPaintor::ButtonUp(POINT screenPt) {
  // The press ends whatever happens next; capture is released before the hot state is recomputed.
  const int down = std::exchange(FDown, -1);
  if (GetCapture() == FForm) ReleaseCapture();
  const int index = ButtonAt(ToWindow(screenPt));
  FHot = -2;  // forces the repaint
  SetHot(index);
  // A click counts only when the release is over the same button that was pressed. Releasing
  // elsewhere just clears the pressed look.
  if (down < 0 || index != down) return;
  // The record is copied, so the callback gets it whole even if FButtons is rebuilt meanwhile.
  const TVexaNcBtnDrawRec rec = FButtons[down].Rec;
  switch (rec.Btn) {
    // Close is posted, so WM_CLOSE arrives after this message handler has returned.
    case wnbClose: PostMessageW(FForm, WM_CLOSE, 0, 0); break;
    case wnbMinimize: ShowWindow(FForm, SW_MINIMIZE); break;
    case wnbMaximize: ShowWindow(FForm, IsZoomed(FForm) ? SW_RESTORE : SW_MAXIMIZE); break;
    default:
      PaintNc();
      if (OnButtonClick) OnButtonClick(this, rec);
      break;
  }
}

void TVexaCoustomPaintor::HoldScreen(TWrenImage32 picture) {
  // An empty picture counts as none. Stale forces FollowForm to rebuild the held frame even at the
  // same size.
  FHold = picture && !picture->Empty() ? std::move(picture) : nullptr;
  FHoldStale = true;
  if (FForm) FollowForm(IsWindowVisible(FForm) != FALSE);
}

void TVexaCoustomPaintor::UnHoldScreen() { HoldScreen(nullptr); }

// Returns true with result set when the painter answers a message. Returning false lets the form's
// own procedure run. screenPt is only meaningful for messages carrying screen coordinates in
// lParam.
bool TVexaCoustomPaintor::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Coordinates are signed 16-bit values, since monitors left of or above the primary one have
  // negative positions.
  const POINT screenPt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  if (msg == SkinChangedMessage()) {
    // Every painter gets the broadcast; only those using the changed resource rebuild. Others
    // still answer 0.
    if (reinterpret_cast<TVexaNcResource*>(lp) == Resource) {
      FScaled[0] = FScaled[1] = TScaledPicture{};  // the pictures may have changed in place
      FShadowStale = true;
      Update();
    }
    result = 0;
    return true;
  }
  switch (msg) {
    case WM_NCCALCSIZE: {
      RECT* r = reinterpret_cast<RECT*>(lp);  // both forms begin with the window rectangle
      const RECT f = FrameWidths();
      r->left += f.left;
      r->top += f.top;
      r->right -= f.right;
      r->bottom -= f.bottom;
      // The client rectangle shrinks by the frame widths but never below zero size.
      if (r->bottom < r->top) r->bottom = r->top;
      if (r->right < r->left) r->right = r->left;
      result = 0;
      return true;
    }
    case WM_NCHITTEST:
      result = HitTest(screenPt);
      return true;
    case WM_NCPAINT:
      PaintNc();
      result = 0;
      return true;
    case WM_NCACTIVATE:
      PaintNc();
      // Answering TRUE without calling the default keeps the system from drawing its own active or
      // inactive frame.
      result = TRUE;
      return true;
    case WM_NCUAHDRAWCAPTION:
    case WM_NCUAHDRAWFRAME:
      result = 0;
      return true;
    case WM_ERASEBKGND:
      // Without ShowClient the form's own procedure erases the background.
      if (!ShowClient || !Resource) return false;
      {
        RECT r;
        GetClientRect(FForm, &r);
        HBRUSH brush = CreateSolidBrush(Resource->FormClient.ColorBkgr);
        FillRect(reinterpret_cast<HDC>(wp), &r, brush);
        DeleteObject(brush);
      }
      result = 1;
      return true;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      // The flags decide visibility first, because during a show or hide they describe the new
      // state.
      const bool visible = (pos->flags & SWP_SHOWWINDOW) ||
                           (!(pos->flags & SWP_HIDEWINDOW) && IsWindowVisible(FForm));
      FollowForm(visible);
      return false;  // the old procedure still makes its size and move messages
    }
    case WM_NCMOUSEMOVE: {
      // Leave tracking is requested once and asked for again after each WM_NCMOUSELEAVE, which
      // clears FTracking.
      if (!FTracking) {
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE | TME_NONCLIENT, FForm, 0};
        FTracking = TrackMouseEvent(&t) != FALSE;
      }
      PointerAt(screenPt, ButtonAt(ToWindow(screenPt)));
      return false;
    }
    case WM_TIMER:
      if (wp != HoverTimerId) return false;
      {
        // Mouse messages over the frame can be lost (a leave reported as the
        // pointer passed between parts of it): the hot button follows the pointer.
        POINT cur{};
        GetCursorPos(&cur);
        PointerAt(cur, WindowFromPoint(cur) == FForm ? ButtonAt(ToWindow(cur)) : -1);
      }
      result = 0;
      return true;
    case WM_NCMOUSELEAVE: {
      FTracking = false;
      // A leave can be reported as the pointer passes between parts of the frame.
      POINT cur{};
      GetCursorPos(&cur);
      PointerAt(cur, WindowFromPoint(cur) == FForm ? ButtonAt(ToWindow(cur)) : -1);
      return false;
    }
    case WM_NCLBUTTONDOWN: {
      const int index = ButtonAt(ToWindow(screenPt));
      if (Resource) Resource->HideHint();
      if (index < 0) return false;
      // The press is recorded and the mouse captured, so the release is seen even off the button.
      // While captured, the form receives client-area mouse messages.
      FDown = index;
      FHot = -2;
      SetHot(index);
      SetCapture(FForm);
      result = 0;
      return true;
    }
    case WM_NCLBUTTONDBLCLK:
      // A double click on a button is swallowed, so it does not maximise or restore the form as a
      // caption double click would.
      if (ButtonAt(ToWindow(screenPt)) < 0) return false;
      result = 0;
      return true;
    case WM_NCLBUTTONUP:
      if (FDown < 0) return false;
      ButtonUp(screenPt);
      result = 0;
      return true;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (FDown < 0) return false;
      {
        POINT pt = screenPt;
        // Under capture these messages carry client coordinates, which are converted to screen
        // ones here.
        ClientToScreen(FForm, &pt);
        if (msg == WM_LBUTTONUP) {
          ButtonUp(pt);
        } else {
          const int index = ButtonAt(ToWindow(pt));
          // While pressed, the button looks hot only while the pointer is back over it.
          SetHot(index == FDown ? FDown : -1);
        }
      }
      result = 0;
      return true;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press is cancelled without a click.
      if (FDown >= 0 && reinterpret_cast<HWND>(lp) != FForm) {
        FDown = -1;
        FHot = -2;
        SetHot(-1);
      }
      return false;
    case WM_GETMINMAXINFO: {
      result = DefSubclassProc(FForm, msg, wp, lp);
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      // A FixSize value of −1 leaves the system's default for that limit.
      if (FixSize.MinWidth != -1) mm->ptMinTrackSize.x = Scaled(FixSize.MinWidth);
      if (FixSize.MinHeight != -1) mm->ptMinTrackSize.y = Scaled(FixSize.MinHeight);
      if (FixSize.MaxWidth != -1) mm->ptMaxTrackSize.x = Scaled(FixSize.MaxWidth);
      if (FixSize.MaxHeight != -1) mm->ptMaxTrackSize.y = Scaled(FixSize.MaxHeight);
      // Maximised, the window covers its monitor's work area exactly: no frame hangs off screen.
      MONITORINFO mi{};
      mi.cbSize = sizeof(mi);
      if (GetMonitorInfoW(MonitorFromWindow(FForm, MONITOR_DEFAULTTONEAREST), &mi)) {
        // The position is relative to the monitor. For example, a 40-px taskbar along the top
        // gives ptMaxPosition.y 40.
        mm->ptMaxPosition = POINT{mi.rcWork.left - mi.rcMonitor.left, mi.rcWork.top - mi.rcMonitor.top};
        mm->ptMaxSize = POINT{mi.rcWork.right - mi.rcWork.left, mi.rcWork.bottom - mi.rcWork.top};
      }
      return true;
    }
    case WM_SIZE: {
      result = DefSubclassProc(FForm, msg, wp, lp);
      // Shared by all painters on the thread. It stops the SetWindowPos below, which can send
      // WM_SIZE again, from recursing.
      static thread_local bool reframing = false;
      if (!reframing && (wp == SIZE_MAXIMIZED || wp == SIZE_RESTORED)) {
        // The frame's widths depend on the maximised state.
        reframing = true;
        SetWindowPos(FForm, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        reframing = false;
      }
      Layout();
      RedrawWindow(FForm, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      return true;
    }
    case WM_SETTEXT:
      result = DefSubclassProc(FForm, msg, wp, lp);
      // Repaints after the default handler has stored the new title, so GetWindowTextW in PaintNc
      // reads it.
      PaintNc();
      return true;
    case WM_DWMCOMPOSITIONCHANGED:
      Update();
      return false;
    case WM_NCDESTROY: {
      // The handle is kept because Detach clears FForm, and the message must still reach the rest
      // of the subclass chain.
      HWND form = FForm;
      Detach();
      result = DefSubclassProc(form, msg, wp, lp);
      return true;
    }
    default:
      return false;
  }
}

LRESULT CALLBACK TVexaCoustomPaintor::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
  auto* self = reinterpret_cast<TVexaCoustomPaintor*>(ref);
  LRESULT result = 0;
  // Checking FForm against hwnd makes the procedure pass everything on once Detach has run or the
  // painter belongs to another form.
  if (self && self->FForm == hwnd && self->HandleMessage(msg, wp, lp, result)) return result;
  return DefSubclassProc(hwnd, msg, wp, lp);
}

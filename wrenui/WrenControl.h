#pragma once
// The component and control model of WrenUI.
//
// A component has an owner that frees it (create owned components with new;
// the owner deletes them, newest first). A control is a windowless view: it
// sits in a parent control, has bounds in its parent's coordinates, and is
// drawn into its form's 32-bit buffer. Only forms own window handles.
//
// Writing a control:
//  - Derive from TWrenUIGraphicControl (no keyboard focus) or
//    TWrenUIParentControl (takes focus, Tab stops at it; may hold children).
//  - Draw in DrawControl(canvas): coordinates are the control's own, the
//    canvas clips to the part being repainted (canvas.ClipRect()). The
//    background rules of the skin model are one call: DrawBackground().
//  - Ask for a repaint with Invalidate() (painted once the message queue is
//    idle, merged with other requests) or UpdateControlCanvas() (painted and
//    put on screen now). Never paint from anywhere else.
//  - Mouse: override MouseDown/MouseMove/MouseUp (local coordinates). The form
//    captures the mouse for the pressed control until the button is released;
//    Click() follows a left press and release on the same control. Hover and
//    press changes call StateChanged() (repaints by default); read them with
//    MouseInControl()/MouseIsDown(). MouseWheel returns false to let the
//    parent scroll instead.
//  - Keys: KeyDown/KeyChar return true when they used the key; the form moves
//    focus on Tab unless WantsKey(VK_TAB). FocusChanged tells of focus.
//  - Caret: SetCaret(rect) while focused (the form draws and blinks it and
//    puts the IME composition window there); HideCaret() when done.
//  - DPI: sizes given in code are at 96 dpi; ChangeScale rescales them (and
//    fonts) when the form's factor changes. DFactor() is the current factor.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wrenui/WrenCanvas.h"
#include "wrenui/WrenTypes.h"

class TWrenForm;

using TWrenShiftState = unsigned;
constexpr TWrenShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;
enum TWrenMouseButton { mbLeft, mbRight, mbMiddle };

// Where a control goes when its parent's size changes: aligned controls fill
// the parent's edges (top, bottom, left, right, then the rest for client, in
// that order and in child order within each); the others keep their distance
// to each anchored edge (both edges of a side: they stretch).
enum TWrenAnchorKind { akLeft, akTop, akRight, akBottom };
using TWrenAnchors = TWrenSet<TWrenAnchorKind>;
enum TWrenControlAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

struct TWrenMouseEvent {
  TWrenMouseButton Button = mbLeft;
  TWrenShiftState Shift = 0;
  int X = 0, Y = 0;  // in the receiving control's coordinates
};

class TWrenComponent;
using TWrenNotifyEvent = std::function<void(TWrenComponent* sender)>;
using TWrenMouseNotify = std::function<void(TWrenComponent* sender, const TWrenMouseEvent& e)>;

class TWrenComponent {
public:
  explicit TWrenComponent(TWrenComponent* owner);
  virtual ~TWrenComponent();
  TWrenComponent(const TWrenComponent&) = delete;
  TWrenComponent& operator=(const TWrenComponent&) = delete;

  TWrenComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TWrenComponent* Components(int i) const { return FComponents.at(i); }
  TWrenComponent* FindComponent(const std::wstring& name) const;

  std::wstring Name;
  intptr_t Tag = 0;

protected:
  // Frees the owned components now; derived destructors call it first so
  // that the components see their owner whole.
  void DestroyComponents() noexcept;

private:
  TWrenComponent* FOwner;
  std::vector<TWrenComponent*> FComponents;
};

class TWrenControl : public TWrenComponent {
public:
  TWrenControl(TWrenComponent* owner, TWrenControl* parent);
  ~TWrenControl() override;

  // Tree
  TWrenControl* Parent() const { return FParent; }
  void SetParent(TWrenControl* parent);
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TWrenControl* Controls(int i) const { return FControls.at(i); }
  virtual TWrenForm* Form() const;  // the form the control sits on, or nullptr
  void BringToFront();

  // Bounds, in the parent's coordinates
  int Left() const { return FBounds.left; }
  int Top() const { return FBounds.top; }
  int Width() const { return FBounds.right - FBounds.left; }
  int Height() const { return FBounds.bottom - FBounds.top; }
  RECT BoundsRect() const { return FBounds; }
  RECT ClientRect() const { return RECT{0, 0, Width(), Height()}; }
  virtual void SetBounds(int left, int top, int width, int height);
  // The control's rectangle in form coordinates.
  RECT FormRect() const;
  POINT ClientToForm(POINT p) const;
  POINT ClientToScreen(POINT p) const;
  // Layout inside the parent (see TWrenAnchorKind).
  TWrenControlAlign Align() const { return FAlign; }
  void SetAlign(TWrenControlAlign align);
  TWrenAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TWrenAnchors anchors);
  // Lays the children out again by their Align and Anchors.
  void Realign();

  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // Visible with all its parents.
  bool Showing() const;
  std::wstring Hint;
  bool ShowHint = true;
  // The hint for a point of the control (its own coordinates): Hint, unless
  // the control has parts with hints of their own.
  virtual std::wstring HintAt(int x, int y) const;
  HCURSOR Cursor = nullptr;  // nullptr: the arrow

  // Painting
  void Invalidate();
  void InvalidateRect(const RECT& local);
  void UpdateControlCanvas();
  void UpdateControlCanvas(const RECT& local);
  // Draws the control; the form calls it for every control that meets the
  // repainted area, parents before children.
  virtual void Paint(TWrenCanvas& canvas) { (void)canvas; }
  // Drawn after the children (frames over scrolled content).
  virtual void PaintAfterChildren(TWrenCanvas& canvas) { (void)canvas; }
  // Children are clipped to this rectangle (local coordinates).
  virtual RECT ChildClipRect() const { return ClientRect(); }

  // Mouse
  virtual bool HitTest(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }
  // A press here counts as a press on the form itself (frames, page backgrounds).
  virtual bool IsFormSurface() const { return false; }
  virtual void MouseDown(const TWrenMouseEvent& e);
  virtual void MouseMove(const TWrenMouseEvent& e);
  virtual void MouseUp(const TWrenMouseEvent& e);
  virtual void DblClick(const TWrenMouseEvent& e) { MouseDown(e); }
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual bool MouseWheel(int delta, TWrenShiftState shift, int x, int y);
  virtual void Click();
  bool MouseInControl() const { return FMouseOver; }
  bool MouseIsDown() const { return FMouseDown; }
  void SetMouseCapture();
  void ReleaseMouseCapture();

  // Keyboard
  virtual bool KeyDown(WORD key, TWrenShiftState shift);
  virtual bool KeyUp(WORD key, TWrenShiftState shift) { (void)key; (void)shift; return false; }
  virtual bool KeyChar(wchar_t ch) { (void)ch; return false; }
  virtual bool WantsKey(WORD key) const { (void)key; return false; }
  virtual void FocusChanged(bool focused);
  bool TabStop = false;
  int TabOrder = 0;
  bool CanFocus() const { return TabStop && Showing() && EnabledInForm(); }
  bool Focused() const;
  bool SetFocus();
  void SetCaret(const RECT& local, TWrenColor color = 0x000000);
  void HideCaret();

  // Enabled with all its parents.
  bool EnabledInForm() const;
  double DFactor() const;
  // Rescales bounds (and, in derived controls, fonts and margins) by m / d.
  virtual void ChangeScale(int m, int d);

  TWrenNotifyEvent OnClick;
  TWrenNotifyEvent OnMouseEnter;
  TWrenNotifyEvent OnMouseLeave;
  TWrenMouseNotify OnMouseDown;
  TWrenMouseNotify OnMouseMove;
  TWrenMouseNotify OnMouseUp;

protected:
  // Hover, press or enabled state changed: repaints by default.
  virtual void StateChanged() { Invalidate(); }

private:
  friend class TWrenForm;
  // Takes the distances to the parent's right and bottom edges.
  void KeepAnchorDistance();
  TWrenControl* FParent = nullptr;
  std::vector<TWrenControl*> FControls;
  RECT FBounds{0, 0, 0, 0};
  bool FVisible = true;
  bool FEnabled = true;
  bool FMouseOver = false;
  bool FMouseDown = false;
  TWrenControlAlign FAlign = alNone;
  TWrenAnchors FAnchors{akLeft, akTop};
  // Known once the parent had a size; kept while the parent lays us out.
  bool FAnchorKnown = false;
  int FAnchorRight = 0, FAnchorBottom = 0;
  bool FRealigning = false;
};

// Calls an event when it is set; exceptions never leave it (they would
// otherwise cross a window procedure).
template <typename F, typename... A>
void WrenFire(const F& event, A&&... args) noexcept {
  if (!event) return;
  try {
    event(std::forward<A>(args)...);
  } catch (...) {
  }
}

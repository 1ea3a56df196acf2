/*
 * Keeps two trees over the same objects: ownership, where each component sits in its owner's list
 * and deleting the owner deletes it, and the control tree, where a control sits in its parent's
 * child list and has bounds in the parent's coordinates. Repaint requests, coordinate conversion,
 * focus, caret and capture all climb the parent chain to the root, whose Form() decides which form
 * gets the work; a detached control, or one under a root without a form, does nothing there.
 * Bounds changes re-record anchor distances and re-run the parent's Realign. Realign moves the
 * children through SetBounds with FRealigning set, so those moves are not taken as new anchor
 * distances.
 */
#include "wrenui/WrenControl.h"

#include <algorithm>

#include "wrenui/WrenForm.h"

TWrenComponent::TWrenComponent(TWrenComponent* owner) : FOwner(owner) {
  // Appended, so the owned list runs oldest to newest and DestroyComponents frees the newest
  // first.
  if (FOwner) FOwner->FComponents.push_back(this);
}

TWrenComponent::~TWrenComponent() {
  // Owned components go first, while this object is still whole; each of their destructors removes
  // itself from this list.
  DestroyComponents();
  if (FOwner) {
    auto& list = FOwner->FComponents;
    // Unhooks from the owner so the owner's later DestroyComponents never deletes this object a
    // second time.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TWrenComponent::DestroyComponents() noexcept {
  // The loop ends only because each deleted component erases itself from this list in its
  // destructor; taking the last each time frees in reverse creation order.
  while (!FComponents.empty()) {
    TWrenComponent* last = FComponents.back();
    delete last;  // removes itself from the list
  }
}

TWrenComponent* TWrenComponent::FindComponent(const std::wstring& name) const {
  // Searches direct owned components only, in creation order; with duplicate names the oldest
  // wins, and no match gives nullptr.
  for (TWrenComponent* c : FComponents)
    if (c->Name == name) return c;
  return nullptr;
}

TWrenControl::TWrenControl(TWrenComponent* owner, TWrenControl* parent) : TWrenComponent(owner) {
  // Without a parent the control stays detached: it has no form, and Invalidate on it has no
  // effect.
  if (parent) SetParent(parent);
}

TWrenControl::~TWrenControl() {
  // Owned components are freed before the control leaves its parent, so any of them that are also
  // its children still find it in the tree.
  DestroyComponents();
  // Repaints the area the control leaves and tells the form the control is gone.
  if (TWrenForm* form = Form(); form && form != this) {
    form->InvalidateFormRect(FormRect());
    form->ControlRemoved(this);
  }
  // Remaining children are only detached, not deleted; they stay alive under whoever owns them.
  for (TWrenControl* child : FControls) child->FParent = nullptr;
  FControls.clear();
  if (FParent) {
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FParent = nullptr;
  }
}

void TWrenControl::SetParent(TWrenControl* parent) {
  // Re-parenting to the current parent is a no-op, so it does not move the control to the front.
  if (parent == FParent) return;
  // Walks up from the new parent; finding this control there (parent == this included) would make
  // a loop in the tree, so it throws before anything changes.
  for (TWrenControl* p = parent; p; p = p->FParent)
    if (p == this) throw EWrenUIError("A control cannot be its own parent");
  if (FParent) {
    // Invalidate and ControlRemoved must run while the control is still under the old form, since
    // both find the form through the parent chain.
    Invalidate();
    if (TWrenForm* form = Form()) form->ControlRemoved(this);
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  FParent = parent;
  if (FParent) {
    // Appended last, the same front position that BringToFront uses.
    FParent->FControls.push_back(this);
    // Distances are taken against the new parent's size, so a later Realign keeps the control
    // where it is now.
    KeepAnchorDistance();
    if (FAlign != alNone) FParent->Realign();
    Invalidate();
  }
}

TWrenForm* TWrenControl::Form() const {
  const TWrenControl* c = this;
  while (c->FParent) c = c->FParent;
  // A root that does not override Form() yields nullptr here, so only a root with its own Form()
  // puts its descendants on a form.
  return c == this ? nullptr : c->Form();
}

void TWrenControl::BringToFront() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  // The child list order is the stacking order; moving to the end puts the control in front of its
  // siblings.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  Invalidate();
}

void TWrenControl::SetBounds(int left, int top, int width, int height) {
  // Negative sizes clamp to zero: SetBounds(10, 20, -5, 30) stores {10, 20, 10, 50}.
  width = std::max(width, 0);
  height = std::max(height, 0);
  const RECT next{left, top, left + width, top + height};
  if (EqualRect(&next, &FBounds)) return;
  // Taken before FBounds changes, since after that Width() and Height() already give the new size.
  const bool sized = width != Width() || height != Height();
  // Both the old and the new area are invalidated so the place the control left is repainted too.
  Invalidate();
  FBounds = next;
  Invalidate();
  // Bounds the program sets are the new place to keep; the parent's own
  // layout moves us without changing that.
  if (FParent && !FParent->FRealigning) {
    KeepAnchorDistance();
    if (FAlign != alNone) FParent->Realign();
  }
  // Only a size change moves the children; a pure move keeps their positions, which are relative
  // to this control.
  if (sized) Realign();
}

void TWrenControl::SetAlign(TWrenControlAlign align) {
  if (align == FAlign) return;
  FAlign = align;
  // Bounds are not restored when Align goes back to alNone; the control keeps the place the last
  // layout gave it.
  if (FParent) FParent->Realign();
}

void TWrenControl::SetAnchors(TWrenAnchors anchors) {
  FAnchors = anchors;
  KeepAnchorDistance();
}

void TWrenControl::KeepAnchorDistance() {
  // A parent without a size yet (a work frame before its window is laid out)
  // gives the distances when it first gets one.
  FAnchorKnown = FParent && FParent->Width() > 0 && FParent->Height() > 0;
  // With FAnchorKnown false, the next Realign takes the distances instead of moving the child.
  if (!FAnchorKnown) return;
  // For a parent 400 wide and a control whose right edge is at 380, FAnchorRight is 20.
  FAnchorRight = FParent->Width() - FBounds.right;
  FAnchorBottom = FParent->Height() - FBounds.bottom;
}

void TWrenControl::Realign() {
  // Re-entry while a layout runs returns at once, and so does a control with no children.
  if (FRealigning || FControls.empty()) return;
  FRealigning = true;
  // Clears the flag on every exit, including an exception from a child's SetBounds.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FRealigning};
  const int pw = Width(), ph = Height();
  for (TWrenControl* c : FControls) {
    if (c->FAlign != alNone) continue;
    // First layout since the parent had a size: record the distances at the current place rather
    // than move the child.
    if (!c->FAnchorKnown) {
      c->KeepAnchorDistance();
      continue;
    }
    int l = c->FBounds.left, t = c->FBounds.top, w = c->Width(), h = c->Height();
    if (c->FAnchors.Has(akRight)) {
      // Anchored on both sides the child stretches, on one side it slides: with pw 500,
      // FAnchorRight 20, left 10 and width 100, it gets width 470 with akLeft, or left 380
      // without.
      if (c->FAnchors.Has(akLeft)) w = pw - c->FAnchorRight - l;
      else l = pw - c->FAnchorRight - w;
    }
    if (c->FAnchors.Has(akBottom)) {
      if (c->FAnchors.Has(akTop)) h = ph - c->FAnchorBottom - t;
      else t = ph - c->FAnchorBottom - h;
    }
    // The parent's FRealigning is set, so this move keeps the recorded distances.
    c->SetBounds(l, t, w, h);
  }
  // Aligned children then carve up the client area in pass order; hidden ones take no space, and
  // anchored children, placed above, may be covered.
  RECT rest = ClientRect();
  for (TWrenControlAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TWrenControl* c : FControls) {
      if (c->FAlign != pass || !c->FVisible) continue;
      // The remaining width and height clamp at zero once earlier edges have used up the parent.
      const int rw = std::max<int>(0, rest.right - rest.left), rh = std::max<int>(0, rest.bottom - rest.top);
      switch (pass) {
        case alTop:
          c->SetBounds(rest.left, rest.top, rw, c->Height());
          // In a 300x200 parent with a 40-high top child and then a 50-wide left child, the top
          // child gets (0,0,300,40) and the left one (0,40,50,160), leaving {50,40,300,200}.
          rest.top += c->Height();
          break;
        case alBottom:
          c->SetBounds(rest.left, rest.bottom - c->Height(), rw, c->Height());
          rest.bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(rest.left, rest.top, c->Width(), rh);
          rest.left += c->Width();
          break;
        case alRight:
          c->SetBounds(rest.right - c->Width(), rest.top, c->Width(), rh);
          rest.right -= c->Width();
          break;
        default:
          // Each alClient child gets the whole remaining rectangle, so several of them overlap.
          c->SetBounds(rest.left, rest.top, rw, rh);
          break;
      }
    }
  }
}

RECT TWrenControl::FormRect() const {
  const POINT o = ClientToForm(POINT{0, 0});
  return RECT{o.x, o.y, o.x + Width(), o.y + Height()};
}

POINT TWrenControl::ClientToForm(POINT p) const {
  // A form's own coordinates are its client coordinates.
  for (const TWrenControl* c = this; c->FParent; c = c->FParent) {
    p.x += c->FBounds.left;
    p.y += c->FBounds.top;
  }
  return p;
}

POINT TWrenControl::ClientToScreen(POINT p) const {
  p = ClientToForm(p);
  // Without a form or a window handle, the result stays in form coordinates.
  if (TWrenForm* form = Form(); form && form->Handle()) ::ClientToScreen(form->Handle(), &p);
  return p;
}

void TWrenControl::SetVisible(bool visible) {
  if (visible == FVisible) return;
  // Invalidated before the flag clears, because InvalidateRect does nothing once the control no
  // longer shows.
  if (!visible) Invalidate();
  FVisible = visible;
  // Aligned siblings reflow, since the layout skips hidden aligned children.
  if (FAlign != alNone && FParent) FParent->Realign();
  if (!visible) {
    if (TWrenForm* form = Form()) form->ControlRemoved(this);
  } else {
    // Invalidated after the flag is set, for the same Showing() check.
    Invalidate();
  }
}

void TWrenControl::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  if (!enabled) {
    // A disabled control drops its pressed state; the form is told only when the control is not
    // the form itself.
    FMouseDown = false;
    if (TWrenForm* form = Form(); form && form != this) form->ControlRemoved(this);
  }
  StateChanged();
}

bool TWrenControl::Showing() const {
  for (const TWrenControl* c = this; c; c = c->FParent)
    if (!c->FVisible) return false;
  return true;
}

bool TWrenControl::EnabledInForm() const {
  for (const TWrenControl* c = this; c; c = c->FParent)
    if (!c->FEnabled) return false;
  return true;
}

double TWrenControl::DFactor() const {
  TWrenForm* form = Form();
  // Detached controls use 1.0, i.e. 96 dpi sizes unscaled.
  return form ? form->DFactor() : 1.0;
}

void TWrenControl::Invalidate() { InvalidateRect(ClientRect()); }

void TWrenControl::InvalidateRect(const RECT& local) {
  TWrenForm* form = Form();
  // No form, or a hidden control or ancestor, makes the request a no-op.
  if (!form || !Showing()) return;
  RECT r = local;
  const POINT o = ClientToForm(POINT{0, 0});
  OffsetRect(&r, o.x, o.y);
  form->InvalidateFormRect(r);
}

void TWrenControl::UpdateControlCanvas() { UpdateControlCanvas(ClientRect()); }

void TWrenControl::UpdateControlCanvas(const RECT& local) {
  TWrenForm* form = Form();
  if (!form || !Showing()) return;
  RECT r = local;
  const POINT o = ClientToForm(POINT{0, 0});
  OffsetRect(&r, o.x, o.y);
  // The same conversion as InvalidateRect, but the form is asked to update the area now.
  form->UpdateFormRect(r);
}

void TWrenControl::MouseDown(const TWrenMouseEvent& e) { WrenFire(OnMouseDown, this, e); }
void TWrenControl::MouseMove(const TWrenMouseEvent& e) { WrenFire(OnMouseMove, this, e); }
void TWrenControl::MouseUp(const TWrenMouseEvent& e) { WrenFire(OnMouseUp, this, e); }
void TWrenControl::MouseEnter() { WrenFire(OnMouseEnter, this); }
void TWrenControl::MouseLeave() { WrenFire(OnMouseLeave, this); }
void TWrenControl::Click() { WrenFire(OnClick, this); }

bool TWrenControl::MouseWheel(int delta, TWrenShiftState shift, int x, int y) {
  (void)delta; (void)shift; (void)x; (void)y;
  return false;
}

void TWrenControl::SetMouseCapture() {
  if (TWrenForm* form = Form()) form->SetCaptureControl(this);
}

void TWrenControl::ReleaseMouseCapture() {
  TWrenForm* form = Form();
  // Releases only when this control holds the capture, so it never takes capture away from another
  // control.
  if (form && form->CaptureControl() == this) form->SetCaptureControl(nullptr);
}

bool TWrenControl::KeyDown(WORD key, TWrenShiftState shift) {
  (void)key; (void)shift;
  return false;
}

void TWrenControl::FocusChanged(bool focused) {
  (void)focused;
  // The default reaction to a focus change is a repaint.
  Invalidate();
}

bool TWrenControl::Focused() const {
  TWrenForm* form = Form();
  // Always false on a detached control.
  return form && form->FocusedControl() == this;
}

bool TWrenControl::SetFocus() {
  TWrenForm* form = Form();
  return form && form->SetFocusedControl(this);
}

void TWrenControl::SetCaret(const RECT& local, TWrenColor color) {
  TWrenForm* form = Form();
  // A detached control shows no caret.
  if (!form) return;
  RECT r = local;
  const POINT o = ClientToForm(POINT{0, 0});
  OffsetRect(&r, o.x, o.y);
  form->SetCaret(this, r, color);
}

void TWrenControl::HideCaret() {
  if (TWrenForm* form = Form()) form->HideCaret(this);
}

void TWrenControl::ChangeScale(int m, int d) {
  // A zero divisor leaves everything unchanged.
  if (d == 0) return;
  if (FParent) {  // a form keeps its screen position; its size is scaled by its frame
    // MulDiv rounds: with m 144 and d 96, a left of 10 becomes 15 and 7 becomes 11 (from 10.5).
    FBounds = RECT{MulDiv(FBounds.left, m, d), MulDiv(FBounds.top, m, d), MulDiv(FBounds.right, m, d),
                   MulDiv(FBounds.bottom, m, d)};
    // Anchor distances scale with the bounds so the next Realign keeps the scaled layout.
    FAnchorRight = MulDiv(FAnchorRight, m, d);
    FAnchorBottom = MulDiv(FAnchorBottom, m, d);
  }
  // Children are scaled even under the root, whose own bounds stay as they are.
  for (TWrenControl* child : FControls) child->ChangeScale(m, d);
}

// The point is ignored here.
std::wstring TWrenControl::HintAt(int, int) const { return Hint; }

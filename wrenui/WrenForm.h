#pragma once
// A form: one top-level window that owns its components, composes its
// controls into one 32-bit buffer and routes mouse, keys, focus, Tab, caret
// and hints to them (the window itself never has child windows to draw).
//
// Writing a window: derive from TWrenForm, create the components in the
// constructor (sizes at 96 dpi; the form scales them to the screen when it
// is first shown), set events as lambdas. A TWrenDDForm component placed on
// it makes it a frameless per-pixel-alpha layered window (Sizeable, FixSize
// and the maximise button make it resizable). Controls that follow the
// window's size say so with SetAlign or SetAnchors.

#include <windows.h>

#include <string>
#include <vector>

#include "base/Window.h"
#include "wrenui/WrenBitmap.h"
#include "wrenui/WrenControl.h"

// Modal results, as the message box returns them.
enum : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
  mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};
enum TWrenCloseAction { caNone, caHide, caMinimize };
enum TWrenFormPosition { poDesigned, poScreenCenter, poOwnerFormCenter };

// How a form reaches the screen; the layered frameless window implements it.
class TWrenFormPresenter {
public:
  virtual ~TWrenFormPresenter() = default;
  // Sees every message first; true when it answered it (result set).
  virtual bool FormMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
  virtual DWORD FormStyle() const = 0;
  virtual DWORD FormExStyle() const = 0;
  // Draws what lies under the controls (shadow, border, caption, back).
  virtual void PaintFrame(TWrenCanvas& canvas) = 0;
  // Puts the changed rectangle of the buffer on screen.
  virtual void Present(const RECT& dirty) = 0;
  // Once before the form is first shown, after its own Loaded.
  virtual void FormLoaded() = 0;
  // A left press on the form's own surface (no control took it).
  virtual bool SurfaceMouseDown(POINT formPoint) = 0;
  // The form's size changed (the buffer has the new size): lay out the frame.
  virtual void FormResized() {}
};

class TWrenForm : public TWrenControl, public TWindowBase {
public:
  explicit TWrenForm(TWrenComponent* owner = nullptr);
  ~TWrenForm() override;
  TWrenForm* Form() const override { return const_cast<TWrenForm*>(this); }

  std::wstring ClassName = L"TWrenForm";  // set before the window exists
  TWrenColor Color = 0xF0F0F0;
  TWrenFormPosition Position = poDesigned;
  const std::wstring& Caption() const { return FCaption; }
  void SetCaption(const std::wstring& caption);
  // The window that owns this form's window (stays below it, disabled while modal).
  HWND OwnerWindow = nullptr;
  bool TopMost = false;

  // Window
  bool HandleNeeded();
  void Show();
  void Hide();
  void Close();
  int ShowModal();
  bool Modal() const { return FModal; }
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int result) { FModalResult = result; }
  // Bounds: Left/Top on the screen, Width/Height the window's size.
  void SetBounds(int left, int top, int width, int height) override;
  void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  double DFactor() const { return FDFactor; }
  // The factor a new form starts with: the screen's pixels per inch / 96.
  static double ScreenDFactor();

  // Painting
  void InvalidateFormRect(const RECT& r);
  void UpdateFormRect(const RECT& r);
  void RePaintDirectForm();
  // Empty while the window is hidden: a hidden form gives its buffer back
  // and paints nothing until it is shown again.
  TWrenBitmap32& Buffer() { return FBuffer; }
  // Redraws a rectangle of the buffer (no presenting).
  void Compose(const RECT& r);

  // Input
  TWrenControl* ControlAtPos(POINT formPoint);
  TWrenControl* FocusedControl() const { return FFocused; }
  bool SetFocusedControl(TWrenControl* control);
  void SelectNext(bool forward);
  TWrenControl* HoverControl() const { return FHover; }
  void SetCaptureControl(TWrenControl* control);
  TWrenControl* CaptureControl() const { return FCapture; }
  void SetCaret(TWrenControl* owner, const RECT& formRect, TWrenColor color);
  void HideCaret(TWrenControl* owner);

  // Presentation (the layered frameless window registers itself here)
  void SetPresenter(TWrenFormPresenter* presenter);
  TWrenFormPresenter* Presenter() const { return FPresenter; }
  // The DPI factor changed to newFactor: rescales controls and repaints.
  void ApplyDFactor(double newFactor);

  std::function<void(TWrenForm* sender, TWrenCloseAction& action)> OnClose;
  std::function<void(TWrenForm* sender, bool& canClose)> OnCloseQuery;
  TWrenNotifyEvent OnShow;
  TWrenNotifyEvent OnResize;
  // Keys that no control used; return true when handled.
  std::function<bool(WORD key, TWrenShiftState shift)> OnKeyDown;

  // Called by controls when they go away.
  void ControlRemoved(TWrenControl* control) noexcept;

protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;
  // Once, before the window is first shown (controls exist by then).
  virtual void Loaded() {}
  // Layouts written at 96 dpi are scaled to the form's factor when it loads;
  // forms that size themselves in pixels turn this off.
  bool FScaleOnLoad = true;
  // Keys that no control used.
  virtual bool FormKeyDown(WORD key, TWrenShiftState shift);
  void Paint(TWrenCanvas& canvas) override;
  // The whole form composed and presented before its window shows, the
  // buffer made again first when the form gave it back on hiding.
  void PaintForShow();

private:
  void PaintChildren(TWrenCanvas& canvas, TWrenControl* parent);
  void ResizeBuffer();
  void ReleaseBuffer();
  // After a change of size: frame, children, OnResize, one repaint.
  void SizeChanged();
  void Present(const RECT& r);
  void MouseMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void SetHover(TWrenControl* control);
  void KeyMessage(UINT msg, WPARAM wParam);
  void UpdateHint(bool show);
  void ArmHint(const std::wstring& text);
  void CaretTimer();
  void CollectTabStops(TWrenControl* parent, std::vector<TWrenControl*>& out);
  bool DispatchWheel(WPARAM wParam, LPARAM lParam);
  void PlaceOnShow();

  std::wstring FCaption;
  TWrenBitmap32 FBuffer;
  bool FBufferReleased = false;
  TWrenFormPresenter* FPresenter = nullptr;
  double FDFactor = 1.0;
  bool FLoaded = false;
  bool FModal = false;
  int FModalResult = mrNone;
  RECT FDirty{0, 0, 0, 0};
  bool FPaintPosted = false;
  TWrenControl* FHover = nullptr;
  TWrenControl* FCapture = nullptr;
  TWrenControl* FPressed = nullptr;
  TWrenControl* FFocused = nullptr;
  bool FTrackingLeave = false;
  bool FSwallowTabChar = false;
  // Caret
  TWrenControl* FCaretOwner = nullptr;
  RECT FCaretRect{0, 0, 0, 0};
  TWrenColor FCaretColor = 0;
  bool FCaretOn = false;
  // Hint
  TUniqueHwnd FTooltip;
  TWrenControl* FHintControl = nullptr;
  // The hint the pointer is over, waiting to show or showing (the tooltip
  // keeps its own copy); a move onto another text within the same control
  // starts the wait again.
  std::wstring FArmedHint;
};

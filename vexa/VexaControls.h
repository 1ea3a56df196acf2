#pragma once
// The older controls beside the painter: the state panel TVexaPanel, the PNG
// strip button TVexaPngButton and the message box TVexaMsgBox with
// VexaMessageDlg. Each is a window of its own drawn on its device context.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "vexa/VexaNcPaintor.h"

// A child window: the picture of its state stretched over it, or its colour.
class TVexaPanel {
public:
  enum TState { WpsNormal, WpsInfo, WpsDone, WpsWarning };
  static constexpr wchar_t ClassName[] = L"TVexaPanel";

  TVexaPanel() = default;
  ~TVexaPanel();
  TVexaPanel(const TVexaPanel&) = delete;
  TVexaPanel& operator=(const TVexaPanel&) = delete;

  bool Create(HWND parent, const RECT& bounds);
  HWND Handle() const { return FHwnd; }
  void SetState(TState state);
  TState State() const { return FState; }
  void SetColor(COLORREF color);
  COLORREF Color() const { return FColor; }

  TWrenImage32 ImgNormal, Imginfo, ImgDone, ImgWarning;
  std::function<void(TVexaPanel*, HDC)> OnPaint;
  std::function<void(TVexaPanel*)> OnResize;

private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Paint(HDC dc);
  HWND FHwnd = nullptr;
  TState FState = WpsNormal;
  COLORREF FColor = RGB(255, 255, 255);
};

// A button drawn from a PNG strip of StateCount cells (normal, over, down,
// disabled) with its caption centred over it; clicks on release over it.
class TVexaPngButton {
public:
  static constexpr wchar_t ClassName[] = L"TVexaPngButton";

  TVexaPngButton() = default;
  ~TVexaPngButton();
  TVexaPngButton(const TVexaPngButton&) = delete;
  TVexaPngButton& operator=(const TVexaPngButton&) = delete;

  bool Create(HWND parent, const RECT& bounds, int id);
  HWND Handle() const { return FHwnd; }

  TWrenImage32 ImgBtn;
  int StateCount = 4;
  std::wstring Caption;
  HFONT Font = nullptr;      // not owned
  COLORREF FontColor = 0;
  COLORREF ParentColor = RGB(255, 255, 255);  // what shows through the picture
  std::function<void(TVexaPngButton*)> OnClick;

private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Paint(HDC dc);
  HWND FHwnd = nullptr;
  bool FOver = false, FDown = false;
};

enum TVexaMsgDlgType { vmtWarning, vmtError, vmtInformation, vmtConfirmation };
enum TVexaMsgDlgBtn { vmbYes = 1, vmbNo = 2, vmbOK = 4 };

// The message box of the older controls: a painter for the message forms it builds.
class TVexaMsgBox : public TVexaCoustomPaintor {
public:
  TVexaMsgBox();
  TVexaNcResource MsgResource;
  TVexaFont FontMsg{L"Microsoft YaHei", 9, false, RGB(51, 51, 51)};
  TVexaFont FontBtn{L"Microsoft YaHei", 9, false, RGB(255, 255, 255)};
  TWrenImage32 ImgBtn;  // button strip; the default one when empty
  int ButonStateCount = 4;
  std::wstring BtnCaptionYes = L"Yes", BtnCaptionNo = L"No", BtnCaptionOk = L"Ok";

  // Shows the message modally over DstForm (centred on it when given) and
  // answers IDYES, IDNO or IDOK, IDCANCEL (2) when closed otherwise. While one
  // message form is open, a second call brings it to the front and answers 2.
  int VexaMessageDlg(const std::wstring& Title, const std::wstring& Msg, TVexaMsgDlgType DlgType, int Buttons,
                     HWND DstForm, bool ShowCenter = true);
  HWND MessageForm() const { return FMsgForm; }

private:
  HWND FMsgForm = nullptr;
};

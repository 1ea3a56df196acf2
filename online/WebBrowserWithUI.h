#pragma once
// The system's web-browser control hosted as an ActiveX control in a child
// window, with the host answering the engine's user-interface questions
// itself (IDocHostUIHandler): no context menu, no 3-D border and scroll bars
// only where the form wants them. SetBrowserEmulation asks the engine for the
// mode of the newest installed engine version.

#include <windows.h>
#include <ole2.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <mshtml.h>

#include <functional>
#include <string>

// The host's answers to the engine, stored with the form.
struct TEnhancedWebBrowserUI {
  bool EnableScrollBars = true;
  bool EnableFlatScrollBars = false;
  bool EnableContextMenu = true;
  bool Enable3DBorder = true;
  // The DOCHOSTUIFLAG values for these settings.
  DWORD HostFlags() const;
};

// The document-host handler: answers from the settings it is given (not owned).
class TDocHostUIHandler : public IDocHostUIHandler {
public:
  explicit TDocHostUIHandler(const TEnhancedWebBrowserUI& settings, IUnknown* outer = nullptr)
      : FSettings(settings), FOuter(outer) {}
  virtual ~TDocHostUIHandler() = default;

  // IUnknown: the outer object's, or a stack object's that is never freed.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return FOuter ? FOuter->AddRef() : 1; }
  ULONG STDMETHODCALLTYPE Release() override { return FOuter ? FOuter->Release() : 1; }

  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override;
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override;
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                   IOleInPlaceUIWindow*) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE HideUI() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** out) override;
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** out) override;
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override;
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override;

private:
  const TEnhancedWebBrowserUI& FSettings;
  IUnknown* FOuter;
};

// The browser control in a child window of its parent. Events and operations
// run on the thread that made it (an apartment-threaded COM thread).
class TWebBrowserWithUI {
public:
  TWebBrowserWithUI();
  ~TWebBrowserWithUI();
  TWebBrowserWithUI(const TWebBrowserWithUI&) = delete;
  TWebBrowserWithUI& operator=(const TWebBrowserWithUI&) = delete;

  TEnhancedWebBrowserUI UIProperties;
  TEnhancedWebBrowserUI& UISettings() { return UIProperties; }

  // Creates the container window and the control in it; false (with the
  // system's error in LastError) when the control cannot be made.
  bool Create(HWND parent, const RECT& bounds);
  HWND Handle() const { return FWnd; }
  void SetBounds(const RECT& bounds);
  HRESULT LastError() const { return FLastError; }
  // The control itself (null before Create or after a failure); not AddRef'ed.
  IWebBrowser2* Browser() const { return FBrowser; }
  IDocHostUIHandler* UIHandler() { return &FHandler; }

  HRESULT Navigate(const std::wstring& url);
  // The current HTML document, AddRef'ed; null without one.
  IHTMLDocument2* Document() const;
  // Runs script text in the document's window; false without a document.
  bool ExecScript(const std::wstring& script, const std::wstring& language = L"javascript");

  // Before a navigation: the target address; set cancel to stop it.
  std::function<void(const std::wstring& url, bool& cancel)> OnBeforeNavigate2;
  std::function<void(const std::wstring& url)> OnNavigateComplete2;
  // The page asks for a new window: the target address; set cancel to refuse it.
  std::function<void(const std::wstring& url, bool& cancel)> OnNewWindow3;

private:
  class TSite;
  friend class TSite;
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Destroy();

  HWND FWnd = nullptr;
  TSite* FSite = nullptr;
  TDocHostUIHandler FHandler;
  IWebBrowser2* FBrowser = nullptr;
  IOleObject* FOle = nullptr;
  IConnectionPoint* FEvents = nullptr;
  DWORD FCookie = 0;
  HRESULT FLastError = S_OK;
};

// The emulation value for an engine's major version (8 → 8000 ... 12 → 12000), 0 for any other.
DWORD BrowserEmulationValue(int majorVersion);
// Under HKEY_LOCAL_MACHINE\...\FEATURE_BROWSER_EMULATION, the value named
// after this program's file: the installed engine's mode. Silent on failure.
void SetBrowserEmulation();
// The same for a given engine file and program file name (what the tests drive).
void SetBrowserEmulationFor(const std::wstring& engineFile, const std::wstring& programName);

/*
 * Hosts the system browser control in a child window of its own class. Create makes the window,
 * creates the control, gives it a TSite as client site, activates it in place, takes its
 * IWebBrowser2 and connects TSite as the event sink; Destroy undoes these steps in reverse order.
 * TSite acts as client site, in-place site, frame and event sink. It forwards three navigation
 * events to the owner's callbacks and hands out the owner's TDocHostUIHandler, which answers from
 * UIProperties. WndProc keeps the control sized to the window.
 */
#include "online/WebBrowserWithUI.h"

#include <exdispid.h>
#include <ocidl.h>

#include "base/FileUtils.h"
#include "base/Handles.h"

// ---------------------------------------------------------------------------
// Settings and the handler

DWORD TEnhancedWebBrowserUI::HostFlags() const {
  // With the defaults (scroll bars on, flat off, 3-D border on) this gives 0; turning scroll bars
  // and the border off gives SCROLL_NO | NO3DBORDER.
  DWORD flags = 0;
  if (!EnableScrollBars) flags |= DOCHOSTUIFLAG_SCROLL_NO;
  if (EnableFlatScrollBars) flags |= DOCHOSTUIFLAG_FLAT_SCROLLBAR;
  if (!Enable3DBorder) flags |= DOCHOSTUIFLAG_NO3DBORDER;
  return flags;
}

// With an outer object every request is delegated, IUnknown included; alone it serves only
// IUnknown and IDocHostUIHandler, and needs no AddRef because its count is constant.
HRESULT TDocHostUIHandler::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (FOuter) return FOuter->QueryInterface(riid, out);
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDocHostUIHandler)) {
    *out = static_cast<IDocHostUIHandler*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT TDocHostUIHandler::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
  // S_OK tells the engine the host handled the menu, so none appears; S_FALSE lets the engine show
  // its own.
  return FSettings.EnableContextMenu ? S_FALSE : S_OK;
}

HRESULT TDocHostUIHandler::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  info->cbSize = 20;  // the structure as the engine's first version knew it
  // The flags are read at each call, so settings changed later apply the next time the engine
  // asks.
  info->dwFlags = FSettings.HostFlags();
  return S_OK;
}

HRESULT TDocHostUIHandler::GetDropTarget(IDropTarget*, IDropTarget** out) {
  // No replacement drop target is offered.
  if (out) *out = nullptr;
  return S_FALSE;
}

HRESULT TDocHostUIHandler::GetExternal(IDispatch** out) {
  // A null object with S_OK leaves the page's window.external without a host object.
  if (out) *out = nullptr;
  return S_OK;
}

HRESULT TDocHostUIHandler::TranslateUrl(DWORD, LPWSTR, LPWSTR* out) {
  // S_FALSE means the address is used unchanged.
  if (out) *out = nullptr;
  return S_FALSE;
}

HRESULT TDocHostUIHandler::FilterDataObject(IDataObject*, IDataObject** out) {
  // No replacement data object is offered.
  if (out) *out = nullptr;
  return S_FALSE;
}

// ---------------------------------------------------------------------------
// The control's site: client site, in-place site and frame, and the event sink.

class TWebBrowserWithUI::TSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame,
                                 public IDispatch {
public:
  // The count starts at 1; that reference belongs to the host and is released in Destroy.
  explicit TSite(TWebBrowserWithUI* owner) : FOwner(owner) {}
  // After this, late calls from the engine find no owner: GetWindow fails, Invoke does nothing and
  // the handler is no longer handed out.
  void Orphan() { FOwner = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IOleWindow maps to the in-place site and IOleInPlaceUIWindow to the frame; both share the
    // one GetWindow.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
      *out = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite))
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(riid, IID_IOleInPlaceFrame) || IsEqualIID(riid, IID_IOleInPlaceUIWindow))
      *out = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID_DWebBrowserEvents2))
      *out = static_cast<IDispatch*>(this);
    else if (IsEqualIID(riid, IID_IDocHostUIHandler) && FOwner)
      *out = static_cast<IDocHostUIHandler*>(&FOwner->FHandler);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&FRefs); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&FRefs);
    // The site deletes itself when the last reference, the host's or the engine's, is released.
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** out) override {
    if (out) *out = nullptr;
    // There is no container object to offer.
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the in-place site and the frame)
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
    if (!out) return E_POINTER;
    *out = FOwner ? FOwner->FWnd : nullptr;
    // Before the window exists, or after Orphan, the site has no window and reports failure.
    return *out ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    // The site is its own frame, and the caller receives an owned reference, hence the AddRef.
    if (frame) {
      *frame = static_cast<IOleInPlaceFrame*>(this);
      AddRef();
    }
    if (doc) *doc = nullptr;
    RECT r{};
    // Position and clip are both the host's whole client rectangle, so the control fills the
    // window; without a window both stay empty.
    if (FOwner && FOwner->FWnd) GetClientRect(FOwner->FWnd, &r);
    if (pos) *pos = r;
    if (clip) *clip = r;
    if (info) {
      info->fMDIApp = FALSE;
      // The frame window is the host's top-level ancestor; no accelerator table is given.
      info->hwndFrame = FOwner ? GetAncestor(FOwner->FWnd, GA_ROOT) : nullptr;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow / IOleInPlaceFrame
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  // The frame consumes no keystrokes.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDispatch: the browser's events
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Only three event ids are acted on; every call returns S_OK.
    if (!FOwner || !params) return S_OK;
    // Arguments arrive last first.
    auto arg = [params](UINT fromFirst) -> VARIANT* {
      // For BeforeNavigate2, with 7 arguments, arg(1), the address, is rgvarg[5] and arg(6),
      // cancel, is rgvarg[0]. An index past cArgs gives null, which text and setCancel ignore.
      return fromFirst < params->cArgs ? &params->rgvarg[params->cArgs - 1 - fromFirst] : nullptr;
    };
    auto text = [](VARIANT* v) -> std::wstring {
      while (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
      if (!v) return {};
      if (v->vt == VT_BSTR && v->bstrVal) return v->bstrVal;
      if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal && *v->pbstrVal) return *v->pbstrVal;
      return {};
    };
    auto setCancel = [](VARIANT* v, bool cancel) {
      // Writes only to a by-reference VARIANT_BOOL; any other shape leaves the engine's flag as it
      // was.
      if (v && v->vt == (VT_BYREF | VT_BOOL) && v->pboolVal) *v->pboolVal = cancel ? VARIANT_TRUE : VARIANT_FALSE;
    };
    switch (id) {
      case DISPID_BEFORENAVIGATE2:  // (disp, url, flags, target, postData, headers, cancel)
        if (FOwner->OnBeforeNavigate2) {
          // Cancel starts false, so a handler that leaves it alone lets the navigation go on.
          bool cancel = false;
          FOwner->OnBeforeNavigate2(text(arg(1)), cancel);
          setCancel(arg(6), cancel);
        }
        break;
      case DISPID_NAVIGATECOMPLETE2:  // (disp, url)
        if (FOwner->OnNavigateComplete2) FOwner->OnNavigateComplete2(text(arg(1)));
        break;
      case DISPID_NEWWINDOW3:  // (ppDisp, cancel, flags, urlContext, url)
        if (FOwner->OnNewWindow3) {
          bool cancel = false;
          // NewWindow3 puts the address at index 4 and cancel at index 1.
          FOwner->OnNewWindow3(text(arg(4)), cancel);
          setCancel(arg(1), cancel);
        }
        break;
      default:
        break;
    }
    return S_OK;
  }

private:
  // Not owned; cleared by Orphan when the host tears the control down.
  TWebBrowserWithUI* FOwner;
  LONG FRefs = 1;
};

// ---------------------------------------------------------------------------
// The host

namespace {
constexpr wchar_t HostClass[] = L"TWebBrowserWithUI";
}

// UIProperties is declared before FHandler, so it exists when the handler binds to it; the handler
// reads it live.
TWebBrowserWithUI::TWebBrowserWithUI() : FHandler(UIProperties) {}

TWebBrowserWithUI::~TWebBrowserWithUI() {
  // Destroy runs before DestroyWindow. The WM_DESTROY that follows calls Destroy again, which does
  // nothing because every pointer is already null.
  Destroy();
  if (FWnd && IsWindow(FWnd)) DestroyWindow(FWnd);
}

LRESULT CALLBACK TWebBrowserWithUI::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until Create stores the pointer after CreateWindowExW, so messages sent during creation
  // only reach DefWindowProc.
  auto* self = reinterpret_cast<TWebBrowserWithUI*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && msg == WM_SIZE && self->FBrowser) {
    // The WM_SIZE lParam holds the new client width and height; the control is resized to fill
    // them.
    RECT r{0, 0, LOWORD(lp), HIWORD(lp)};
    IOleInPlaceObject* inplace = nullptr;
    if (SUCCEEDED(self->FBrowser->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inplace)))) {
      inplace->SetObjectRects(&r, &r);
      inplace->Release();
    }
    return 0;
  }
  // The control is released while its parent window still exists.
  if (self && msg == WM_DESTROY) self->Destroy();
  // WM_NCDESTROY is the window's last message; clearing FWnd keeps SetBounds and GetWindow from
  // using a dead handle.
  if (self && msg == WM_NCDESTROY) self->FWnd = nullptr;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool TWebBrowserWithUI::Create(HWND parent, const RECT& r) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = HostClass;
  RegisterClassW(&wc);  // a second registration fails harmlessly
  FWnd = CreateWindowExW(0, HostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, nullptr, wc.hInstance, nullptr);
  if (!FWnd) {
    // Without a window no control is created, and LastError holds the system's reason.
    FLastError = HRESULT_FROM_WIN32(GetLastError());
    return false;
  }
  // This links the window to the object so WndProc can find it.
  SetWindowLongPtrW(FWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  // This needs COM initialised on this thread; on failure the window stays and no site has been
  // made yet.
  FLastError = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&FOle));
  if (FAILED(FLastError)) return false;
  // The site is created with one reference, owned by the host.
  FSite = new TSite(this);
  FLastError = FOle->SetClientSite(static_cast<IOleClientSite*>(FSite));
  if (FAILED(FLastError)) {
    Destroy();
    return false;
  }
  RECT client{};
  GetClientRect(FWnd, &client);
  // The control is activated in place over the host's client area, so its window becomes a child
  // of FWnd.
  FLastError = FOle->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(FSite), 0, FWnd, &client);
  if (SUCCEEDED(FLastError))
    FLastError = FOle->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&FBrowser));
  // FLastError holds the result of the first step that failed; Destroy releases whatever has been
  // taken so far.
  if (FAILED(FLastError)) {
    Destroy();
    return false;
  }
  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(FOle->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
    // Events are optional: without a connection point, or when Advise fails, FEvents is null and
    // Create still succeeds, but no callbacks fire.
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &FEvents)) &&
        FAILED(FEvents->Advise(static_cast<IDispatch*>(FSite), &FCookie))) {
      FEvents->Release();
      FEvents = nullptr;
    }
    container->Release();
  }
  // Silent mode stops the control from showing its own dialog boxes.
  FBrowser->put_Silent(VARIANT_TRUE);
  return true;
}

void TWebBrowserWithUI::Destroy() {
  // Events are disconnected first so that none arrive during teardown.
  if (FEvents) {
    FEvents->Unadvise(FCookie);
    FEvents->Release();
    FEvents = nullptr;
  }
  if (FBrowser) {
    FBrowser->Release();
    FBrowser = nullptr;
  }
  if (FOle) {
    // Close and clearing the client site make the control drop its references to the site before
    // the host releases its own.
    FOle->Close(OLECLOSE_NOSAVE);
    FOle->SetClientSite(nullptr);
    FOle->Release();
    FOle = nullptr;
  }
  if (FSite) {
    // Any reference the engine still holds now finds no owner.
    FSite->Orphan();
    FSite->Release();
    FSite = nullptr;
  }
}

void TWebBrowserWithUI::SetBounds(const RECT& r) {
  // MoveWindow sends WM_SIZE, which resizes the control as well.
  if (FWnd) MoveWindow(FWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

HRESULT TWebBrowserWithUI::Navigate(const std::wstring& url) {
  // Returns E_UNEXPECTED before Create or after a failed Create.
  if (!FBrowser) return E_UNEXPECTED;
  BSTR address = SysAllocString(url.c_str());
  if (!address) return E_OUTOFMEMORY;
  VARIANT empty;
  VariantInit(&empty);
  // Empty variants leave flags, target frame, post data and headers at their defaults.
  const HRESULT hr = FBrowser->Navigate(address, &empty, &empty, &empty, &empty);
  SysFreeString(address);
  return hr;
}

IHTMLDocument2* TWebBrowserWithUI::Document() const {
  if (!FBrowser) return nullptr;
  IDispatch* disp = nullptr;
  if (FAILED(FBrowser->get_Document(&disp)) || !disp) return nullptr;
  IHTMLDocument2* doc = nullptr;
  // A loaded document that is not HTML fails this query, and null is returned; the caller must
  // Release a non-null result.
  disp->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&doc));
  disp->Release();
  return doc;
}

bool TWebBrowserWithUI::ExecScript(const std::wstring& script, const std::wstring& language) {
  IHTMLDocument2* doc = Document();
  if (!doc) return false;
  bool ran = false;
  IHTMLWindow2* window = nullptr;
  if (SUCCEEDED(doc->get_parentWindow(&window)) && window) {
    BSTR code = SysAllocString(script.c_str());
    BSTR lang = SysAllocString(language.c_str());
    VARIANT result;
    VariantInit(&result);
    // False when either string cannot be allocated or the script fails; the result value is
    // discarded.
    ran = code && lang && SUCCEEDED(window->execScript(code, lang, &result));
    VariantClear(&result);
    SysFreeString(code);
    SysFreeString(lang);
    window->Release();
  }
  doc->Release();
  return ran;
}

// ---------------------------------------------------------------------------
// Browser emulation

DWORD BrowserEmulationValue(int major) { return major >= 8 && major <= 12 ? static_cast<DWORD>(major) * 1000 : 0; }

void SetBrowserEmulationFor(const std::wstring& engineFile, const std::wstring& programName) {
  // Does nothing when the engine file is missing or no program name is given.
  if (!FileExistsEx(engineFile) || programName.empty()) return;
  TFixedFileInfo info{};
  GetFixedFileInfo(engineFile, info);
  // The record splits the file version in 16-bit halves: the major number is the high half of its first dword.
  const DWORD value = BrowserEmulationValue(info.wFileVersionLS);
  // Majors outside 8 to 12, such as 7 or 13, give 0 and nothing is written; 11 would give 11000.
  if (!value) return;
  HKEY key = nullptr;
  // Creates the key under HKEY_LOCAL_MACHINE when it is absent.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                      L"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;  // without write access pages render in the engine's default mode
  // The value's name is the bare program file name; the write's result is not checked, and the key
  // is closed either way.
  RegSetValueExW(key, programName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

void SetBrowserEmulation() {
  const std::wstring program = ProgramFileName();
  // A path such as C:\App\tw.exe yields tw.exe; a path without a separator is used whole.
  const size_t slash = program.find_last_of(L"\\/");
  SetBrowserEmulationFor(ExpandEnvPath(L"%programfiles%\\internet explorer\\IEXPLORE.EXE"),
                         slash == std::wstring::npos ? program : program.substr(slash + 1));
}

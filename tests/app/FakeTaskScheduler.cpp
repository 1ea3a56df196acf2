/*
 * Fakes of the Task Scheduler's COM objects that keep what a caller builds, so a test can read it
 * back. TService hands out the root TFolder and new TDefinitions. Each definition getter returns a
 * fresh wrapper over one shared TFakeDef, so every put lands in the same record.
 * TFolder::RegisterTaskDefinition copies that record into the TFakeSchedulerState the test holds,
 * and enumeration hands back copies again. Every object starts with one reference, which Hand
 * passes to the caller.
 */
#include "FakeTaskScheduler.h"

#include <oleauto.h>

namespace {

// A null BSTR reads as empty; SysStringLen keeps any embedded null characters.
std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }
// The new BSTR belongs to the caller, who frees it with SysFreeString.
BSTR Alloc(const std::wstring& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// IUnknown and IDispatch for a fake of interface I (also answering for IAlso).
template <class TBase, class I, class IAlso = I>
class TFake : public TBase {
public:
  virtual ~TFake() = default;
  // One pointer answers for every accepted interface; for TExecAction IAlso is IAction, a base of
  // IExecAction, so the same cast serves both.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(I) || riid == __uuidof(IAlso)) {
      *out = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is not atomic: these objects are used from one thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  // The virtual destructor makes this delete run the derived class's destructor and release its
  // shared state.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --FRefs;
    if (!left) delete this;
    return left;
  }
  // No IDispatch support: callers must use the interfaces' own methods.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

private:
  // Starts at one for the creator's reference, so Hand passes it on without an AddRef.
  ULONG FRefs = 1;
};

template <class T, class I>
HRESULT Hand(T* made, I** out) {
  *out = made;  // the new object's one reference goes to the caller
  return S_OK;
}

using TDefPtr = std::shared_ptr<TFakeDef>;

// Writes the definition's author and description into the shared record.
class TRegInfo : public TFake<TNotImplIRegistrationInfo, IRegistrationInfo> {
public:
  explicit TRegInfo(TDefPtr d) : D(std::move(d)) {}
  HRESULT STDMETHODCALLTYPE put_Author(BSTR v) override { D->Author = Text(v); return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Description(BSTR v) override { D->Description = Text(v); return S_OK; }
  TDefPtr D;
};

class TPrincipal : public TFake<TNotImplIPrincipal, IPrincipal> {
public:
  explicit TPrincipal(TDefPtr d) : D(std::move(d)) {}
  HRESULT STDMETHODCALLTYPE put_LogonType(TASK_LOGON_TYPE v) override { D->LogonType = v; return S_OK; }
  HRESULT STDMETHODCALLTYPE put_RunLevel(TASK_RUNLEVEL_TYPE v) override { D->RunLevel = v; return S_OK; }
  TDefPtr D;
};

class TSettings : public TFake<TNotImplITaskSettings, ITaskSettings> {
public:
  explicit TSettings(TDefPtr d) : D(std::move(d)) {}
  // Any nonzero VARIANT_BOOL, such as VARIANT_TRUE (-1), is stored as "1".
  HRESULT Set(const wchar_t* name, VARIANT_BOOL v) { D->Settings[name] = v ? L"1" : L"0"; return S_OK; }
  HRESULT STDMETHODCALLTYPE put_AllowDemandStart(VARIANT_BOOL v) override { return Set(L"AllowDemandStart", v); }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL v) override { return Set(L"Enabled", v); }
  HRESULT STDMETHODCALLTYPE put_Hidden(VARIANT_BOOL v) override { return Set(L"Hidden", v); }
  HRESULT STDMETHODCALLTYPE put_StartWhenAvailable(VARIANT_BOOL v) override { return Set(L"StartWhenAvailable", v); }
  HRESULT STDMETHODCALLTYPE put_DisallowStartIfOnBatteries(VARIANT_BOOL v) override {
    return Set(L"DisallowStartIfOnBatteries", v);
  }
  HRESULT STDMETHODCALLTYPE put_StopIfGoingOnBatteries(VARIANT_BOOL v) override {
    return Set(L"StopIfGoingOnBatteries", v);
  }
  HRESULT STDMETHODCALLTYPE put_AllowHardTerminate(VARIANT_BOOL v) override { return Set(L"AllowHardTerminate", v); }
  // The duration text is kept exactly as given, e.g. "PT0S".
  HRESULT STDMETHODCALLTYPE put_ExecutionTimeLimit(BSTR v) override {
    D->Settings[L"ExecutionTimeLimit"] = Text(v);
    return S_OK;
  }
  TDefPtr D;
};

class TTrigger : public TFake<TNotImplITrigger, ITrigger> {
public:
  // Keeps an index rather than a reference, so growth of Triggers by later Create calls cannot
  // leave it dangling.
  TTrigger(TDefPtr d, size_t i) : D(std::move(d)), I(i) {}
  HRESULT STDMETHODCALLTYPE put_Id(BSTR v) override { D->Triggers[I].Id = Text(v); return S_OK; }
  HRESULT STDMETHODCALLTYPE put_StartBoundary(BSTR v) override { D->Triggers[I].StartBoundary = Text(v); return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL v) override { D->Triggers[I].Enabled = v != 0; return S_OK; }
  TDefPtr D;
  size_t I;
};

class TTriggers : public TFake<TNotImplITriggerCollection, ITriggerCollection> {
public:
  explicit TTriggers(TDefPtr d) : D(std::move(d)) {}
  HRESULT STDMETHODCALLTYPE Create(TASK_TRIGGER_TYPE2 type, ITrigger** out) override {
    // Only the logon trigger is known here: the other kinds need their own
    // interfaces, which this scheduler does not have.
    if (type != TASK_TRIGGER_LOGON) return E_NOTIMPL;
    // A new trigger starts with empty id and boundary and disabled until the caller puts them.
    D->Triggers.push_back(TFakeTrigger{type, L"", L"", false});
    return Hand(new TTrigger(D, D->Triggers.size() - 1), out);
  }
  TDefPtr D;
};

class TExecAction : public TFake<TNotImplIExecAction, IExecAction, IAction> {
public:
  TExecAction(TDefPtr d, size_t i) : D(std::move(d)), I(i) {}
  HRESULT STDMETHODCALLTYPE put_Path(BSTR v) override { D->Actions[I].Path = Text(v); return S_OK; }
  // A new BSTR for each call; the caller frees it.
  HRESULT STDMETHODCALLTYPE get_Path(BSTR* v) override { *v = Alloc(D->Actions[I].Path); return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Arguments(BSTR v) override { D->Actions[I].Arguments = Text(v); return S_OK; }
  HRESULT STDMETHODCALLTYPE put_WorkingDirectory(BSTR v) override {
    D->Actions[I].WorkingDirectory = Text(v);
    return S_OK;
  }
  TDefPtr D;
  size_t I;
};

class TActions : public TFake<TNotImplIActionCollection, IActionCollection> {
public:
  explicit TActions(TDefPtr d) : D(std::move(d)) {}
  HRESULT STDMETHODCALLTYPE Create(TASK_ACTION_TYPE type, IAction** out) override {
    if (type != TASK_ACTION_EXEC) return E_NOTIMPL;
    D->Actions.push_back({});
    return Hand(static_cast<IAction*>(new TExecAction(D, D->Actions.size() - 1)), out);
  }
  // One-based like the real collection: index 1 is Actions[0]; each call wraps the same action
  // anew.
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, IAction** out) override {
    if (index < 1 || index > static_cast<LONG>(D->Actions.size())) return E_INVALIDARG;
    return Hand(static_cast<IAction*>(new TExecAction(D, static_cast<size_t>(index - 1))), out);
  }
  TDefPtr D;
};

class TDefinition : public TFake<TNotImplITaskDefinition, ITaskDefinition> {
public:
  explicit TDefinition(TDefPtr d) : D(std::move(d)) {}
  // Each call makes a new object over the same record, so two calls write into one definition.
  HRESULT STDMETHODCALLTYPE get_RegistrationInfo(IRegistrationInfo** out) override { return Hand(new TRegInfo(D), out); }
  HRESULT STDMETHODCALLTYPE get_Principal(IPrincipal** out) override { return Hand(new TPrincipal(D), out); }
  HRESULT STDMETHODCALLTYPE get_Settings(ITaskSettings** out) override { return Hand(new TSettings(D), out); }
  HRESULT STDMETHODCALLTYPE get_Triggers(ITriggerCollection** out) override { return Hand(new TTriggers(D), out); }
  HRESULT STDMETHODCALLTYPE get_Actions(IActionCollection** out) override { return Hand(new TActions(D), out); }
  TDefPtr D;
};

using TStatePtr = std::shared_ptr<TFakeSchedulerState>;

class TRegisteredTask : public TFake<TNotImplIRegisteredTask, IRegisteredTask> {
public:
  // Its own copy of the definition: changes made through get_Definition never reach the
  // scheduler's stored task.
  explicit TRegisteredTask(const TFakeRegistered& t) : Name(t.Name), D(std::make_shared<TFakeDef>(t.Def)) {}
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* v) override { *v = Alloc(Name); return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Definition(ITaskDefinition** out) override { return Hand(new TDefinition(D), out); }
  std::wstring Name;
  TDefPtr D;
};

class TTaskCollection : public TFake<TNotImplIRegisteredTaskCollection, IRegisteredTaskCollection> {
public:
  // A copy of the folder's tasks as they were when GetTasks ran.
  explicit TTaskCollection(std::vector<TFakeRegistered> t) : Tasks(std::move(t)) {}
  HRESULT STDMETHODCALLTYPE get_Count(LONG* n) override { *n = static_cast<LONG>(Tasks.size()); return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IRegisteredTask** out) override {
    // Only a VT_I4 index from 1 to the count is accepted.
    if (index.vt != VT_I4 || index.lVal < 1 || index.lVal > static_cast<LONG>(Tasks.size())) return E_INVALIDARG;
    return Hand(new TRegisteredTask(Tasks[static_cast<size_t>(index.lVal - 1)]), out);
  }
  std::vector<TFakeRegistered> Tasks;
};

class TFolder : public TFake<TNotImplITaskFolder, ITaskFolder> {
public:
  TFolder(TStatePtr s, std::wstring path) : S(std::move(s)), Path(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE GetTasks(LONG flags, IRegisteredTaskCollection** out) override {
    if (!(flags & TASK_ENUM_HIDDEN)) return E_INVALIDARG;  // every task of ours counts, hidden or not
    // Only tasks whose Folder equals this folder's path are listed.
    std::vector<TFakeRegistered> here;
    for (const TFakeRegistered& t : S->Tasks)
      if (t.Folder == Path) here.push_back(t);
    return Hand(new TTaskCollection(here), out);
  }
  HRESULT STDMETHODCALLTYPE DeleteTask(BSTR name, LONG) override {
    // Counted even when no task of that name exists.
    ++S->DeleteCalls;
    for (auto it = S->Tasks.begin(); it != S->Tasks.end(); ++it)
      if (it->Folder == Path && it->Name == Text(name)) {
        S->Tasks.erase(it);
        return S_OK;
      }
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE RegisterTaskDefinition(BSTR name, ITaskDefinition* def, LONG flags, VARIANT, VARIANT,
                                                   TASK_LOGON_TYPE logonType, VARIANT,
                                                   IRegisteredTask** out) override {
    *out = nullptr;
    // Only definitions made by this fake carry a record; any other, or a refusing state, gets
    // E_ACCESSDENIED with out already null.
    auto* ours = dynamic_cast<TDefinition*>(def);
    if (!ours || S->RefuseRegistration) return E_ACCESSDENIED;
    // The record is copied now, so later puts through the definition do not alter the registered
    // task.
    TFakeRegistered t{Path, Text(name), *ours->D, flags, logonType};
    // A task with the same name in this folder is replaced: removed, then appended, so it becomes
    // last in registration order.
    for (auto it = S->Tasks.begin(); it != S->Tasks.end(); ++it)
      if (it->Folder == Path && it->Name == t.Name) {
        S->Tasks.erase(it);
        break;
      }
    S->Tasks.push_back(t);
    return Hand(new TRegisteredTask(t), out);
  }
  TStatePtr S;
  std::wstring Path;
};

class TService : public TFake<TNotImplITaskService, ITaskService> {
public:
  explicit TService(TStatePtr s) : S(std::move(s)) {}
  HRESULT STDMETHODCALLTYPE Connect(VARIANT, VARIANT, VARIANT, VARIANT) override {
    // Arguments are ignored; only the number of connections is kept.
    ++S->Connects;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFolder(BSTR path, ITaskFolder** out) override {
    // Only the root folder exists.
    if (Text(path) != L"\\") return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    return Hand(new TFolder(S, L"\\"), out);
  }
  HRESULT STDMETHODCALLTYPE NewTask(DWORD, ITaskDefinition** out) override {
    // Every new definition has its own empty record, apart from the state until it is registered.
    return Hand(new TDefinition(std::make_shared<TFakeDef>()), out);
  }
  TStatePtr S;
};

}  // namespace

// The service shares the test's state; its one reference goes into out.
HRESULT CreateFakeTaskService(std::shared_ptr<TFakeSchedulerState> state, TComPtr<ITaskService>& out) {
  *out.Put() = new TService(std::move(state));
  return S_OK;
}

#pragma once
// A Task Scheduler 2.0 of our own behind the real COM interfaces: it keeps
// the tasks registered with it and every property the caller put into their
// definitions, so a test reads back what the code built. (Wine's scheduler
// answers E_NOTIMPL for logon triggers and run levels and never enumerates.)

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TaskSchedulerNotImpl.h"
#include "base/Handles.h"

struct TFakeTrigger {
  TASK_TRIGGER_TYPE2 Type{};
  std::wstring Id, StartBoundary;
  bool Enabled = false;
};

struct TFakeAction {
  std::wstring Path, Arguments, WorkingDirectory;
};

struct TFakeDef {
  std::wstring Author, Description;
  TASK_LOGON_TYPE LogonType = TASK_LOGON_NONE;
  TASK_RUNLEVEL_TYPE RunLevel = TASK_RUNLEVEL_LUA;
  // Each setting the caller put, by property name ("Enabled" → L"1"; "ExecutionTimeLimit" → L"PT0S").
  std::map<std::wstring, std::wstring> Settings;
  std::vector<TFakeTrigger> Triggers;
  std::vector<TFakeAction> Actions;
};

struct TFakeRegistered {
  std::wstring Folder, Name;
  TFakeDef Def;
  LONG Flags = 0;
  TASK_LOGON_TYPE LogonType{};
};

struct TFakeSchedulerState {
  std::vector<TFakeRegistered> Tasks;  // in registration order
  bool RefuseRegistration = false;
  int Connects = 0;
  int DeleteCalls = 0;
  // Plants a task as another program would have made it.
  void Plant(const std::wstring& name, const std::wstring& program) {
    TFakeRegistered t;
    t.Folder = L"\\";
    t.Name = name;
    t.Def.Actions.push_back(TFakeAction{program, L"", L""});
    Tasks.push_back(t);
  }
  const TFakeRegistered* Find(const std::wstring& name) const {
    for (const TFakeRegistered& t : Tasks)
      if (t.Name == name) return &t;
    return nullptr;
  }
};

// Makes the fake's scheduler object over a state the test keeps.
HRESULT CreateFakeTaskService(std::shared_ptr<TFakeSchedulerState> state, TComPtr<ITaskService>& out);

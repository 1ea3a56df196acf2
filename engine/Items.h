#pragma once
// The records and small classes the whole engine shares: kinds of leftovers,
// found items, category descriptions, search targets and rule records.

#include <windows.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBaseExecItem;
class TAdFixHelper;

// Kind of a found item and of a category. Other code compares the numbers.
enum TADType : uint8_t {
  adApp = 0,
  adLnk = 1,
  adDesktopNameSpace = 2,
  adComptureNameSpace = 3,
  adHomepage = 4,
  adService = 5,
  adIconHandler = 6,
};

// Job of the worker thread; only wtClean and wtScan are ever used.
enum TWorkType : uint8_t { wtClean = 0, wtScan, wtCleaned, wtScanned, wtskipped, wtNone };

// Rule option values.
constexpr int32_t OptionNoRule = -1;
constexpr int32_t OptionAsk = 0;
constexpr int32_t OptionBlock = 1;
constexpr int32_t OptionAllow = 2;

struct TItemRect {
  int32_t Left = -1, Top = -1, Right = -1, Bottom = -1;
};

// Base of every found item. A found item is owned by the list of the category
// that found it; the result list of the window holds references only.
class TLnkItem {
public:
  virtual ~TLnkItem() = default;

  std::wstring DisplayName;
  std::wstring TitleTran;
  std::wstring FileName;
  std::wstring Tip;
  std::wstring TipTran;
  TADType AdType = adApp;
  bool Checked = false;
  bool IsBrowser = false;
  std::wstring BrowserName;
  std::wstring IconFile;
  int32_t IconIndex = 0;
  int32_t ItemIndex = 0;
  TBaseExecItem* ExecItem = nullptr;
  TItemRect BtnRect;

  // The text by which the user's exclusion list names this item.
  virtual std::wstring ExclusionKey() const { return FileName; }
};

class TAdAppItem : public TLnkItem {
public:
  std::wstring FolderPath;  // with a trailing backslash
  bool RemoveFolder = false;
};

class TAdLnkItem : public TLnkItem {
public:
  bool IsUrl = false;
  std::wstring TragetStr;
  std::wstring Params;
  std::wstring StartDir;
};

class TAdNameSpace : public TLnkItem {
public:
  HKEY RootKey = nullptr;
  std::wstring Key;
  std::wstring ExclusionKey() const override { return Key; }
};

class TAdHomePage : public TLnkItem {
public:
  HKEY RootKey = nullptr;
  std::wstring Key;
  std::wstring Value;
  std::wstring url;
  std::wstring ExclusionKey() const override { return url; }
};

struct TServiceInfo {
  std::wstring ServiceName;
  std::wstring ServiceDesc;
  std::wstring FileName;
  bool RemoveDir = false;
};
using PServiceInfo = TServiceInfo*;

class TAdService : public TLnkItem {
public:
  TServiceInfo ServiceInfo;
  std::wstring ExclusionKey() const override { return ServiceInfo.ServiceName; }
};

using TLnkItemPtr = std::unique_ptr<TLnkItem>;

// Description of one scan category, handed to the window on registration.
struct TAdTypeInfo {
  std::wstring TranName;
  std::wstring Title;
  TADType AdType = adApp;
  int64_t ItemsCount = 0;
  int32_t Img = 0;
};

// One search target of a file finder.
struct TAdTargeInfo {
  std::vector<std::wstring> Locals;
  std::vector<std::wstring> Masks;
  std::vector<std::wstring> Phrases;
  TADType AdType = adApp;
  std::wstring AdTargetTran;
  std::wstring DefaultDesc;
  std::wstring PathMatch;
  bool RemoveFolder = false;
  bool IsRecommended = false;
};

// One registry target of a registry finder.
struct TAdRegTarget {
  HKEY root = nullptr;
  std::wstring Key;
  std::wstring HintTran;
  std::wstring DefaultHint;
  TADType AdType = adApp;
  bool IsRecommended = false;
};

// Result of a database look-up for a registry entry.
struct TNamespaceItem {
  std::wstring Title;
  std::wstring Desc;
};

// What is read from a shortcut file.
struct TLINK_FILE_INFO {
  std::wstring Filename;
  std::wstring WorkDirectory;
  std::wstring IconLocation;
  int32_t IconIndex = 0;
  std::wstring Arguments;
  std::wstring Description;
  uint16_t HotKey = 0;
};

// One program rule (table blackadapp).
struct TAdAppInfo {
  bool user = false;
  std::wstring exeName;
  std::wstring Title;
  std::wstring Desc;
  std::wstring params;
  bool RemoveDir = false;
  bool CanDel = false;
  int32_t block = OptionAsk;
  std::wstring folder;
  std::wstring express;
};
using PAdAppInfo = TAdAppInfo*;

// One black-listed shortcut target (table blackicon).
struct TAdIconInfo {
  std::wstring exeName;
  std::wstring params;
  std::wstring desc;
};

// One pop-up window rule (table popwindows).
struct TPopWinInfo {
  bool user = false;
  std::wstring Title;
  std::wstring WinClass;
  int32_t width = 0;
  int32_t height = 0;
  int32_t op = OptionAsk;
};
using PPopWinInfo = TPopWinInfo*;

// Events carry the receiver's context through the bound callable; unset ones are skipped.
using TScanAndFixEvent = std::function<void(TBaseExecItem* Sender, int32_t AIndex)>;
using TAddAdTypeEvent = std::function<void(TAdFixHelper* Sender, TAdTypeInfo& TypeInfo)>;

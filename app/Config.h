#pragma once
// The user's settings and the program's identity: where the program and its
// data live, the interface language, the running version, the exclusion list,
// the protection and update flags and the block counters. Persisted in
// Config.ini of the data folder by SaveConfig only.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Language.h"
#include "base/FileUtils.h"
#include "engine/Quarantine.h"
#include "online/ServiceSettings.h"

class TFrmVexaSupport;
class TGetNews;

// Where the configuration meets the machine. Empty members take the real thing.
struct TConfigEnvironment {
  std::wstring ProgramFile;                 // this program's file
  std::wstring AppDataFolder;               // the roaming application-data folder
  std::function<LANGID()> InterfaceLanguage;  // the user's default interface language
  TLanguage* Lang = nullptr;                // the program's language state
};

// One language file of the Languages folder.
struct TLangFileEntry {
  std::wstring Name;        // base name of the file
  std::wstring NativeName;  // [Lang] "NativeLanguage", or the base name
};

class TConfig {
public:
  explicit TConfig(TConfigEnvironment env = {});

  // Fills every field from the data folder's Config.ini (dataPath empty: the
  // folder is chosen as for a normal start), applies the language and saves.
  void Loadconfig(const std::wstring& dataPath, HWND Wnd);
  // Writes every setting in a complete new Config.ini that takes the old
  // one's place in one step (what else the file holds stays). False when it
  // could not be written: the file on disk is then the one before.
  bool SaveConfig();
  // [Quarantine] KeepDays and MaxMB of Config.ini as it is on disk now, so a
  // limit edited by hand counts from the next fix on.
  TQuarantineLimits QuarantineLimits() const;
  // Selects Languages\<name>.ini (English.ini when it is missing, keeping Lang),
  // reloads the texts and saves.
  void SetLang(const std::wstring& name);

  // Starts one update check in the background; a newer build is posted to
  // FWnd as WM_TW_UPDATERESULT with its number, none as 0 when ShowInfo.
  void DoCheckNewVer(bool ShowInfo);
  // Marks a news message as read: "," and the id are appended to MsgIds,
  // which then loses its oldest ids until it fits MaxMsgIdsLength.
  void AddReadMsgId(int id);
  static std::wstring TrimMsgIds(std::wstring ids, size_t limit);
  static constexpr size_t MaxMsgIdsLength = 255;

  // The support centre and the news fetch (ConfigSupport.cpp). InitSupport
  // makes both for the main window (trayStart: it is not shown at start).
  void InitSupport(HWND mainWindow, bool trayStart = false);
  bool HaveMesssages() const;
  bool HaveNews() const;
  void ShowSupportForm();
  // Shows the first news message, marks it as read and frees the news fetch.
  void ShowNewsForm();
  // Both live until the program ends (the process ends before module clean-up).
  TFrmVexaSupport* FSupport = nullptr;
  TGetNews* fGetNewsThread = nullptr;

  // The running version, "major.minor.release.build", from AppInfo.
  std::wstring RunningVersion() const;

  HWND FWnd = nullptr;
  bool fShowInfo = false;
  std::wstring path;
  std::wstring Lang;
  std::wstring LangFile;
  std::wstring DataPath;
  TFixedFileInfo AppInfo{};
  bool GetNews = true;
  std::wstring SetupVer;
  std::wstring SetupGUID;
  bool AutoUpdate = true;
  std::wstring MsgIds;
  int Left = -1, Top = -1, Width = -1, Height = -1;
  bool IsMax = false;
  std::vector<TLangFileEntry> Langs;
  std::wstring Update_DownLink;
  std::wstring Update_InfoFile;
  int BuildId = 0;
  std::vector<std::wstring> ExList;
  bool monitor = true;
  bool CheckUpdate = true;
  int wndBlockTimes = 0;
  int appBlockTimes = 0;
  int fileBlockTimes = 0;
  // The maker's services, from Tidewell.ini beside the program.
  TServiceSettings Services;
  // The build last posted as WM_TW_UPDATERESULT (0 when none).
  int Update_Build = 0;

private:
  // The installation identity and, after an upgrade, its report.
  void LoadInstallation();
  std::wstring ProgramFile() const;
  std::wstring ChooseDataFolder() const;
  std::wstring DetectLanguage() const;
  void ReadLangFiles();
  TLanguage& Texts() const { return FEnv.Lang ? *FEnv.Lang : Language; }

  TConfigEnvironment FEnv;
};

// The update-check result posted to the configuration's window.
constexpr UINT WM_TW_UPDATERESULT = 0x0D61;

// The program's configuration, created at module start-up with only an empty exclusion list.
extern TConfig Config;

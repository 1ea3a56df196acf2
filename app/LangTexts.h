/*
 * Declares each translatable text as a constexpr TLangTextDef that names its section, key and
 * built-in default, grouped by the window that shows it. Tr resolves one through
 * TLanguage::ReadLangText, so a text comes from the current language file, else English.ini, else
 * Default. Three macros fix the section. The LangText::All array gathers pointers to the
 * definitions for checks of the language files. BlockCountText and TotalBlockLead, declared at the
 * end, assemble the tray hint from TotalBlock, BlockCount and BlockCountNext.
 */
#pragma once
// The program's translatable texts that do not belong to one component: the
// language file section and key of each, with the built-in default that shows
// when no language file has it.

#include <string>

#include "app/Language.h"

// A plain aggregate of three pointers, so each definition below is a compile-time constant
// pointing at string literals that live for the whole run; copying one copies only pointers.
struct TLangTextDef {
  // For the definitions below, this is "Translation", "Message" or "GUI", as set by the macro that
  // declares the text.
  const wchar_t* Section;
  // The key inside Section. Two definitions may share one, as SugDel and SugDelService do; a
  // language file's value then serves both, and only their defaults differ.
  const wchar_t* Key;
  // Returned when neither the current file nor English.ini has a non-empty value. Some defaults
  // carry placeholders that the code using the text replaces, as AddExclusion does with the first
  // %s and BlockCountText does with %1 and %2.
  const wchar_t* Default;
};

// The text in the current language.
inline std::wstring Tr(const TLangTextDef& text, TLanguage& language = Language) {
  // Does the full lookup on every call; only TLanguage's loaded files are cached. Example:
  // Tr(LangText::SettingsOk) reads "FrmSettings.btnok.caption" from [Translation], then from
  // English.ini, and otherwise returns "Ok". A test can pass its own TLanguage instead of the
  // global one.
  return language.ReadLangText(text.Section, text.Key, text.Default);
}

namespace LangText {
// Component texts. Most keys follow TFormTexts' "<form>.<component>.caption" scheme, so the same
// key can also be read by a window's own localisation, as FrmSettings.btnok is by the general
// page.
#define TW_T(name, key, def) inline constexpr TLangTextDef name{L"Translation", key, def};
// Messages, notices, result rows and log prefixes shown while the program runs, several with %d or
// %s placeholders.
#define TW_M(name, key, def) inline constexpr TLangTextDef name{L"Message", key, def};
// Texts of the window frame's buttons and of message boxes. All three macros are undefined after
// the list, so they do not reach the files that include this header.
#define TW_G(name, key, def) inline constexpr TLangTextDef name{L"GUI", key, def};

// Main window
TW_T(MainCaption, L"FrmTidewellMain.caption", L"Tidewell")
TW_T(Feature1, L"FrmTidewellMain.lblf1.Caption", L"清除广告弹窗程序")
TW_T(Feature2, L"FrmTidewellMain.lblf2.Caption", L"清除顽固桌面广告图标")
TW_T(Feature3, L"FrmTidewellMain.lblf3.Caption", L"实时保护，防止再次感染")
TW_T(Rescan, L"FrmTidewellMain.lblrescan.Caption", L"重新扫描")
TW_T(SubmitHint, L"FrmTidewellMain.lblsubmit.caption", L"举报广告程序或图标")
TW_T(NewsHint, L"FrmKLMain.btnNews.Hint", L"News")
TW_T(FeedbackHint, L"FrmKLMain.btnfeedback.Hint", L"Feedback")
TW_T(EmailHint, L"FrmKLMain.btnemail.Hint", L"Email")
TW_T(TwitterHint, L"FrmKLMain.btntwitter.Hint", L"Twritter")
TW_T(FacebookHint, L"FrmKLMain.facebook.Hint", L"Facebook")

// Menus: system menu, result list, tray
TW_T(MenuForum, L"pmforum", L"Forum")
TW_T(MenuHome, L"pmHome", L"Home Page")
TW_T(MenuContact, L"pmContact", L"Contact us")
TW_T(MenuCheckNew, L"pmCheckNew", L"Checks for new version")
TW_T(MenuSettings, L"pmSettings", L"Settings")
TW_T(MenuLang, L"pmLang", L"Languages")
TW_T(MenuAbout, L"pmAbout", L"About..")
TW_T(MenuOpen, L"pmOpen", L"Open location")
TW_T(MenuAll, L"pmAll", L"Select All")
TW_T(MenuNone, L"pmNone", L"Select None")
TW_T(MenuInvert, L"pmInvert", L"Invert Select")
TW_T(TraySettings, L"frmVexaAdTray.pmSettings", L"Settings")
TW_T(TrayCapture, L"frmVexaAdTray.pmCapture", L"Pick windows")
TW_T(TrayCaptureApp, L"frmVexaAdTray.pmCaptureApp", L"Pick Program")
TW_T(TrayExit, L"frmVexaAdTray.pmExit", L"Exit")
TW_T(MenuLogs, L"pmLogs", L"Open the log folder")

// Settings dialog buttons
TW_T(SettingsOk, L"FrmSettings.btnok.caption", L"Ok")
TW_T(SettingsCancel, L"FrmSettings.btncancel.caption", L"Cancel")
TW_T(SettingsCaption, L"FrmSettings.caption", L"FrmSettings")
TW_T(SettingsGeneral, L"FrmSettings.tsGeneral.caption", L"General")
TW_T(SettingsBlack, L"FrmSettings.tsBlack.caption", L"Black list")
TW_T(SettingsWhite, L"FrmSettings.tsWhite.caption", L"White list")
TW_T(SettingsLog, L"FrmSettings.tsLog.caption", L"Block logs")
TW_T(SettingsQuarantine, L"FrmSettings.tsQuarantine.caption", L"Quarantine")

// The quarantine page
TW_T(QuarantineTitle, L"frmQuarantine.colWhen.caption", L"Item")
TW_T(QuarantineKind, L"frmQuarantine.colKind.caption", L"Kind")
TW_T(QuarantineCategory, L"frmQuarantine.colCategory.caption", L"Category")
TW_T(QuarantinePath, L"frmQuarantine.colPath.caption", L"Where from")
TW_T(QuarantineState, L"frmQuarantine.colState.caption", L"State")
TW_T(QuarantineRestore, L"frmQuarantine.btnRestore.caption", L"Restore")
TW_T(QuarantineDelete, L"frmQuarantine.btnDelete.caption", L"Delete")
TW_T(QuarantineEmpty, L"frmQuarantine.lblEmpty.caption", L"Nothing is kept in the quarantine.")
TW_T(QuarantineHint, L"frmQuarantine.lblHint.caption",
     L"What each fix removed is kept here. Pick a run or an item to restore it, or a run to delete it.")
TW_M(QuarantineRunItems, L"QuarantineRunItems", L"%d个项目")
TW_M(QuarantineRunOneItem, L"QuarantineRunOneItem", L"1个项目")
TW_M(QuarantineUnfinished, L"QuarantineUnfinished", L"（未完成）")
TW_M(KindFile, L"QuarantineKindFile", L"文件")
TW_M(KindFolder, L"QuarantineKindFolder", L"文件夹")
TW_M(KindRegKey, L"QuarantineKindRegKey", L"注册表项")
TW_M(KindRegValue, L"QuarantineKindRegValue", L"注册表值")
TW_M(KindService, L"QuarantineKindService", L"服务")
TW_M(CategoryPrograms, L"QuarantineCategoryPrograms", L"广告程序文件")
TW_M(CategoryShortcuts, L"QuarantineCategoryShortcuts", L"快捷方式")
TW_M(CategoryDesktopIcons, L"QuarantineCategoryDesktopIcons", L"桌面图标")
TW_M(CategoryComputerIcons, L"QuarantineCategoryComputerIcons", L"计算机图标")
TW_M(CategoryStartPage, L"QuarantineCategoryStartPage", L"浏览器首页")
TW_M(CategoryServices, L"QuarantineCategoryServices", L"服务")
TW_M(CategoryOverlays, L"QuarantineCategoryOverlays", L"图标覆盖处理程序")
TW_M(StateSaved, L"QuarantineStateSaved", L"已保存")
TW_M(StateRemoved, L"QuarantineStateRemoved", L"已隔离")
TW_M(StateKept, L"QuarantineStateKept", L"未删除")
TW_M(StateRestored, L"QuarantineStateRestored", L"已恢复")
TW_M(StateDamaged, L"QuarantineStateDamaged", L"已损坏")
TW_M(QuarantineDeleteAsk, L"QuarantineDeleteAsk",
     L"删除此次修复及其保存的全部内容？删除后将无法再恢复。")
TW_M(QuarantineDeleteFailed, L"QuarantineDeleteFailed", L"无法删除此次修复的内容，可能正在使用中。")
TW_M(RestoredBeside, L"RestoredBeside", L"原位置已被占用，以下项目已恢复在其旁边：")
TW_M(RestoreFailed, L"RestoreFailed", L"以下项目无法恢复：")

// About box and delete-failure list
TW_T(AboutCaption, L"frmAbout.caption", L"")
TW_T(AboutTitle, L"frmAbout.lbltitle.Caption", L"Tidewell")
TW_T(AboutVersion, L"frmAbout.lblver.Caption", L"Current version:")
TW_T(AboutEmail, L"frmAbout.lblemail.Caption", L"support:")
TW_T(AboutHome, L"frmAbout.lblhome.Caption", L"Homepage:")
TW_T(AboutCopyright, L"frmAbout.lblcopyright.Caption", L"Copyright © 2017-2026 Norvane. All rights reserved.")
TW_T(FailCaption, L"FrmFailList.caption", L"Fail to delete")
TW_T(FailTip, L"FrmFailList.lbltip.Caption", L"")
TW_T(FailDownload, L"FrmFailList.lbldownload.Caption", L"Download")

// Information strip, rows and notices
TW_M(Welcome, L"Welcome", L"欢迎使用Tidewell。")
TW_M(TotalBlock, L"TotalBlock", L"程序累计帮助您拦截 - ")
TW_M(AdIcon, L"AdIcon", L"广告图标")
TW_M(PopWin, L"PopWin", L"弹窗广告")
TW_M(AdApp, L"AdApp", L"广告程序")
// One counter after the lead (%1 its label, %2 its count), and each further one.
TW_M(BlockCount, L"BlockCount", L"%1:%2")
TW_M(BlockCountNext, L"BlockCountNext", L",%1:%2")
TW_M(Feature, L"Feature", L"本程序能帮助您找到并删除各种广告图标以及常见的弹窗广告程序。")
TW_M(Scanning, L"Scanning", L"正在扫描,请稍候..")
TW_M(Scanned, L"Scanned", L"扫描结束。")
TW_M(ScanResult, L"ScanResult", L"共找到%d个广告程序或图标。")
TW_M(ResultTip, L"ResultTip", L"请仔细检查是否包含您自己创建的或者您许可创建的图标。确认后点击\"修复\"按钮进行修复。")
TW_M(NoResult, L"NoResult", L"祝贺您！未发现广告程序或图标。")
TW_M(NoResultTip, L"NoResultTip", L"如果您确认您的电脑里存在广告程序或图标，而程序并未发现，请提交给我们。")
TW_M(Fixing, L"Fixing", L"正在修复,请稍候..")
TW_M(FixCompleted, L"FixCompleted", L"修复已经完成！")
TW_M(FixResult, L"FixResult", L"此次共有%d个广告图标/程序被删除/修复。")
TW_M(FixMode, L"FixMode", L"处理方式：")
TW_M(SugDelFolder, L"SugDelFolder", L"删除目标文件及所在目录")
TW_M(SugDelFile, L"SugDelFile", L"删除目标文件")
TW_M(SugFix, L"SugFix", L"修复")
TW_M(SugDel, L"SugDel", L"删除")
// The same key as SugDel; a service row has a longer built-in text.
TW_M(SugDelService, L"SugDel", L"停止并删除服务以及此服务相关的文件")
TW_M(Ignore, L"Ignore", L"Ignore")
TW_M(Scan, L"Scan", L"扫描")
TW_M(Fix, L"Fix", L"修复")
TW_M(NoChckedItems, L"NoChckedItems", L"No items have been selected.")
TW_M(FixEndReboot, L"FixEndReboot",
     L"For take some changes effect, you may need to reboot your compture. Do you want to reboot now?")
TW_M(NoNews, L"NoNews", L"You have no unread message.")
TW_M(NewVer, L"NewVer", L"A new version is found. Do you want an upgrade now?")
TW_M(NoNewVer, L"NoNewVer", L"No effective update found.")
TW_M(ProtectionOn, L"protectionon", L"实时保护已开启")
TW_M(ProtectionOff, L"protectionoff", L"实时保护已关闭")
TW_M(AppBlockLog, L"appblocklog", L"Block Application：")
TW_M(ShortcutLog, L"shortcutlog", L"Delete ShortCut File:")
TW_M(PopWndLog, L"popwndlog", L"Block popup window：")
TW_M(AlreadExist, L"AlreadExist", L"")
TW_M(ProtectionStartFailed, L"ProtectionStartFailed", L"实时保护无法启动：%s")
TW_M(SettingsNotSaved, L"SettingsNotSaved", L"设置无法保存到 %s。")
// Undo of the last fix, in the information strip
TW_M(Undo, L"Undo", L"撤销")
TW_M(Undoing, L"Undoing", L"正在撤销修复,请稍候..")
TW_M(UndoDone, L"UndoDone", L"修复已撤销。")
TW_M(UndoResult, L"UndoResult", L"已恢复%d个项目。")
TW_M(UndoBeside, L"UndoBeside", L"其中%d个项目的原位置已被占用，已恢复在其旁边。")
TW_M(UndoFailed, L"UndoFailed", L"%d个项目无法恢复。")

// Window frame and message boxes
TW_G(ButtonMinimize, L"ButtonMinimize", L"Minimize")
TW_G(ButtonMaximize, L"ButtonMaximize", L"Maximize")
TW_G(ButtonClose, L"ButtonClose", L"Close")
TW_G(ButtonRestore, L"ButtonRestore", L"Restore")
TW_G(ButtonMenu, L"ButtonMenu", L"Menu")
TW_G(ButtonOK, L"ButtonOK", L"Ok")
TW_G(ButtonCancel, L"ButtonCancel", L"Cancel")
TW_G(ButtonYes, L"ButtonYes", L"Yes")
TW_G(ButtonNo, L"ButtonNo", L"No")
TW_G(Information, L"Information", L"Information")
TW_G(Confirm, L"Confirm", L"Confirm")

#undef TW_T
#undef TW_M
#undef TW_G

// Every text above, for checks of the language files.
inline constexpr const TLangTextDef* All[] = {
    &MainCaption, &Feature1, &Feature2, &Feature3, &Rescan, &SubmitHint, &NewsHint, &FeedbackHint, &EmailHint,
    &TwitterHint, &FacebookHint, &MenuForum, &MenuHome, &MenuContact, &MenuCheckNew, &MenuSettings, &MenuLang,
    &MenuAbout, &MenuOpen, &MenuAll, &MenuNone, &MenuInvert, &TraySettings, &TrayCapture, &TrayCaptureApp,
    &TrayExit, &SettingsOk, &SettingsCancel, &AboutCaption, &AboutTitle, &AboutVersion, &AboutEmail, &AboutHome,
    &AboutCopyright, &FailCaption, &FailTip, &FailDownload, &Welcome, &TotalBlock, &AdIcon, &PopWin, &AdApp,
    &BlockCount, &BlockCountNext,
    &Feature, &Scanning, &Scanned, &ScanResult, &ResultTip, &NoResult, &NoResultTip, &Fixing, &FixCompleted,
    &FixResult, &FixMode, &SugDelFolder, &SugDelFile, &SugFix, &SugDel, &SugDelService, &Ignore, &Scan, &Fix,
    &NoChckedItems, &FixEndReboot, &NoNews, &NewVer, &NoNewVer, &ProtectionOn, &ProtectionOff, &AppBlockLog,
    &ShortcutLog, &PopWndLog, &ButtonMinimize, &ButtonMaximize, &ButtonClose, &ButtonRestore, &ButtonMenu,
    &ButtonOK, &ButtonCancel, &ButtonYes, &ButtonNo, &Information, &Confirm, &SettingsCaption, &SettingsGeneral,
    &SettingsBlack, &SettingsWhite, &SettingsLog, &AlreadExist, &ProtectionStartFailed, &SettingsNotSaved,
    &MenuLogs, &SettingsQuarantine, &QuarantineTitle, &QuarantineKind, &QuarantineCategory, &QuarantinePath,
    &QuarantineState, &QuarantineRestore, &QuarantineDelete, &QuarantineEmpty, &QuarantineHint, &QuarantineRunItems,
    &QuarantineRunOneItem,
    &QuarantineUnfinished, &KindFile, &KindFolder, &KindRegKey, &KindRegValue, &KindService, &StateSaved,
    &StateRemoved, &StateKept, &StateRestored, &StateDamaged, &QuarantineDeleteAsk, &QuarantineDeleteFailed,
    &RestoredBeside, &RestoreFailed, &Undo, &Undoing, &UndoDone, &UndoResult, &UndoBeside, &UndoFailed,
};
}  // namespace LangText

// The tray icon's hint while protection has blocked something: "TotalBlock"
// followed by each counter above 0 (files, windows, programs) as
// "BlockCount" and then "BlockCountNext"; empty while every counter is 0.
std::wstring BlockCountText(int fileBlockTimes, int wndBlockTimes, int appBlockTimes, TLanguage& language = Language);

// "TotalBlock" as it leads the counters: always followed by one blank.
std::wstring TotalBlockLead(TLanguage& language = Language);

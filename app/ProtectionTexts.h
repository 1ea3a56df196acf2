#pragma once
// The translatable texts of the protection windows (risk notice, capture
// window, block log and rule list pages) that are not a component's own
// caption: section, key and built-in default.

#include "app/LangTexts.h"

namespace ProtectionText {
#define TW_T(name, key, def) inline constexpr TLangTextDef name{L"Translation", key, def};
#define TW_M(name, key, def) inline constexpr TLangTextDef name{L"Message", key, def};
#define TW_P(name, key, def) inline constexpr TLangTextDef name{L"ProceMonitor", key, def};

// Risk notice
TW_P(Allow, L"pmAllow", L"Allow")
TW_P(DenyProgram, L"btnDeny", L"Foribid")
TW_P(DenyFile, L"btnDeny1", L"Delete")
TW_P(NoticeTitle, L"frmRegFilterNotify.lblTitle.Caption", L"System Protection")
TW_P(NoticeProgram, L"frmRegFilterNotify.lblProgram.Caption", L"Risk program:")

// Block log page
TW_T(AppLog, L"frmCaptureLog.AppLog", L"应用程序拦截日志")
TW_T(ShortcutLog, L"frmCaptureLog.ShortcutLog", L"快捷方式修改日志")
TW_T(PopWndLog, L"frmCaptureLog.PopWndLog", L"弹窗拦截日志")

// Rule list pages
TW_T(HeadWnd, L"frmSettingWnd.headwnd", L"Caption")
TW_T(HeadCls, L"frmSettingWnd.headcls", L"Class name")
TW_T(HeadExe, L"frmSettingWnd.headexe", L"File name")

// Capture window
TW_T(SubmitHint, L"frmSubmitQus.lblSubmitHint.caption", L"正在提交请稍后..")
TW_T(SubmitBox, L"frmCaptureWnd.chkSub.caption", L"Submit it to us")
TW_M(AddWnd, L"addwnd", L"Block window added.")
TW_M(AddApp, L"addapp", L"Block app added.")
TW_M(Information, L"Information", L"Information")

#undef TW_T
#undef TW_M
#undef TW_P

// Every text above, for checks of the language files.
inline constexpr const TLangTextDef* All[] = {
    &Allow,   &DenyProgram, &DenyFile, &NoticeTitle, &NoticeProgram, &AppLog,    &ShortcutLog, &PopWndLog,
    &HeadWnd, &HeadCls,     &HeadExe,  &SubmitHint,  &SubmitBox,     &AddWnd,    &AddApp,      &Information,
};
}  // namespace ProtectionText

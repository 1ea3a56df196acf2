/*
 * Looks up interface texts in INI language files and reads the font settings those files name.
 * LoadIniText reads a file whole and decodes it by byte-order mark or by trying UTF-8. The result
 * is kept as a TMemIniFile cache: the current file loads on the first lookup and after
 * ReloadLangFile, and English.ini from the same folder on the first miss. ReadLangText tries the
 * current file, then English, then the caller's default, and TFormTexts builds the per-window keys
 * it asks for. The font getters reopen the current file on each call instead of using the caches.
 */
#include "app/Language.h"

#include <shlwapi.h>

#include <iterator>
#include <vector>

#include "base/FileUtils.h"
#include "base/Handles.h"
#include "base/ProfileIni.h"
#include "base/TextUtils.h"

// The shared instance behind the header's free wrappers.
TLanguage Language;

namespace {

namespace NonLocalizable {
constexpr wchar_t TranslationSection[] = L"Translation";
constexpr wchar_t EnglishFile[] = L"English.ini";
constexpr wchar_t DefaultFontName[] = L"Tahoma";
// Font fallbacks for when the language file is missing or names no face.
constexpr int DefaultFontSize = 8;
}  // namespace NonLocalizable

// Language files are small; anything far larger is not one.
constexpr DWORD MaxIniBytes = 8u * 1024 * 1024;

// False for directories, so a folder named like a language file is never loaded.
bool FileExists(const std::wstring& fileName) {
  const DWORD attr = GetFileAttributesW(fileName.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring DecodeText(const std::vector<char>& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  // With a UTF-16LE mark, the rest is taken as wchar_t and an odd trailing byte is dropped; for
  // example, 7 bytes give (7-2)/2 = 2 characters.
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
    return std::wstring(reinterpret_cast<const wchar_t*>(data + 2), (size - 2) / sizeof(wchar_t));
  size_t skip = (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) ? 3 : 0;
  const char* text = bytes.data() + skip;
  const int length = static_cast<int>(size - skip);
  if (length == 0) return {};
  // Without a mark: UTF-8 when it is valid UTF-8, else the system code page.
  UINT codePage = CP_UTF8;
  // MB_ERR_INVALID_CHARS makes the call return 0 on invalid UTF-8, which switches to the ANSI code
  // page. The final conversion needs no flags because the code page is already chosen.
  int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
  if (n == 0) {
    codePage = CP_ACP;
    n = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
  }
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(codePage, 0, text, length, wide.data(), n);
  return wide;
}

struct TCharsetName {
  const wchar_t* Ident;
  BYTE Value;
};
// The names accepted for DefaultCharSet, matched without case by CharsetFromIdent.
constexpr TCharsetName Charsets[] = {
    {L"ANSI_CHARSET", ANSI_CHARSET},           {L"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {L"SYMBOL_CHARSET", SYMBOL_CHARSET},       {L"MAC_CHARSET", MAC_CHARSET},
    {L"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},   {L"HANGEUL_CHARSET", HANGEUL_CHARSET},
    {L"JOHAB_CHARSET", JOHAB_CHARSET},         {L"GB2312_CHARSET", GB2312_CHARSET},
    {L"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET}, {L"GREEK_CHARSET", GREEK_CHARSET},
    {L"TURKISH_CHARSET", TURKISH_CHARSET},     {L"VIETNAMESE_CHARSET", VIETNAMESE_CHARSET},
    {L"HEBREW_CHARSET", HEBREW_CHARSET},       {L"ARABIC_CHARSET", ARABIC_CHARSET},
    {L"BALTIC_CHARSET", BALTIC_CHARSET},       {L"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
    {L"THAI_CHARSET", THAI_CHARSET},           {L"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET},
    {L"OEM_CHARSET", OEM_CHARSET},
};

// The character set of the system's default GUI font.
BYTE SystemDefaultCharset() {
  LOGFONTW lf{};
  // GetObjectW must fill the whole LOGFONTW; otherwise the result is DEFAULT_CHARSET.
  if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf) == sizeof(lf)) return lf.lfCharSet;
  return DEFAULT_CHARSET;
}

// An absent cache and an empty value both give nullopt, so ReadLangText falls through to the next
// source.
std::optional<std::wstring> NonEmptyValue(const std::optional<TMemIniFile>& ini, const std::wstring& section,
                                          const std::wstring& key) {
  if (!ini) return std::nullopt;
  std::wstring value = ini->ReadString(section, key, std::wstring());
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TMemIniFile> LoadIniText(const std::wstring& fileName) {
  TUniqueKernelHandle f(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  // A missing or unreadable file, or one over 8 MiB, gives nullopt. An empty file skips the read
  // and yields an empty TMemIniFile.
  if (!f || !GetFileSizeEx(f.Get(), &size) || size.QuadPart > MaxIniBytes) return std::nullopt;
  std::vector<char> bytes(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // A short read counts as a failure rather than a truncated file.
  if (!bytes.empty() && (!ReadFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size()))
    return std::nullopt;
  return TMemIniFile(SplitLines(DecodeText(bytes)));
}

std::wstring TLanguage::ReadLangText(const std::wstring& section, const std::wstring& key, const std::wstring& def) {
  // While the current file is missing, FCurrent stays empty and every lookup tries to load it
  // again.
  if (!FCurrent) ReloadLangFile();
  if (auto value = NonEmptyValue(FCurrent, section, key)) return *value;
  if (!FEnglish) {
    wchar_t folder[MAX_PATH * 4] = {};
    // The buffer starts zeroed and the name is shorter than it, so the copy stays null-terminated
    // for PathRemoveFileSpecW. For example, "Lang\German.ini" yields "Lang\English.ini".
    if (FCurrentFile.size() < std::size(folder)) {
      FCurrentFile.copy(folder, FCurrentFile.size());
      PathRemoveFileSpecW(folder);
      const std::wstring english = IncludeTrailingBackslash(folder) + NonLocalizable::EnglishFile;
      // When English.ini is missing, FEnglish stays empty and the next miss looks for it again.
      if (FileExists(english)) FEnglish = LoadIniText(english);
    }
  }
  if (auto value = NonEmptyValue(FEnglish, section, key)) return *value;
  return def;
}

// Resets first, so a file that has since disappeared leaves no stale cache.
void TLanguage::ReloadLangFile() {
  FCurrent.reset();
  if (!FCurrentFile.empty() && FileExists(FCurrentFile)) FCurrent = LoadIniText(FCurrentFile);
}

BYTE TLanguage::LangFontCharset() const {
  if (!FileExists(FCurrentFile)) return SystemDefaultCharset();
  const TProfileIni ini(FCurrentFile);
  // A missing key reads as ANSI_CHARSET, and an unknown name maps to 0, which is ANSI_CHARSET's
  // value.
  return CharsetFromIdent(ini.ReadString(NonLocalizable::TranslationSection, L"DefaultCharSet", L"ANSI_CHARSET"));
}

std::wstring TLanguage::LangFontName() const {
  if (!FileExists(FCurrentFile)) return NonLocalizable::DefaultFontName;
  const TProfileIni ini(FCurrentFile);
  std::wstring name = Trim(ini.ReadString(NonLocalizable::TranslationSection, L"DefaultFont", L""));
  // An empty face would leave the choice of font to the system.
  return name.empty() ? NonLocalizable::DefaultFontName : name;
}

int TLanguage::LangFontSize() const {
  if (!FileExists(FCurrentFile)) return NonLocalizable::DefaultFontSize;
  const TProfileIni ini(FCurrentFile);
  return ini.ReadInteger(NonLocalizable::TranslationSection, L"DefaultFontSize", NonLocalizable::DefaultFontSize);
}

// The name is trimmed and compared without case against each Charsets entry.
BYTE CharsetFromIdent(const std::wstring& ident) {
  const std::wstring name = Trim(ident);
  for (const auto& c : Charsets)
    if (SameText(name, c.Ident)) return c.Value;
  return 0;
}

std::wstring TFormTexts::FrameCaption(const std::wstring& current) const {
  return FLanguage.ReadLangText(NonLocalizable::TranslationSection, FFormName + L".caption", current);
}

// Example: form "FrmGeneral" and component "btnok" give the key "FrmGeneral.btnok.caption", with
// current as the default.
std::wstring TFormTexts::Caption(const std::wstring& component, const std::wstring& current) const {
  return FLanguage.ReadLangText(NonLocalizable::TranslationSection, FFormName + L"." + component + L".caption",
                                current);
}

std::wstring TFormTexts::Hint(const std::wstring& component, const std::wstring& current) const {
  return FLanguage.ReadLangText(NonLocalizable::TranslationSection, FFormName + L"." + component + L".hint",
                                current);
}

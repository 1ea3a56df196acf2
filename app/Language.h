#pragma once
// The interface language: which language file is in use, the text lookup every
// window uses, and the font a localised window takes.

#include <windows.h>

#include <optional>
#include <string>

#include "base/MemIniFile.h"

struct TLangFont {
  BYTE Charset = ANSI_CHARSET;
  std::wstring Name;
  int Size = 8;
};

// One language state. The program has one (Language, below); tests make their own.
class TLanguage {
public:
  // The language file in use from now on (it may not exist). The cache of the
  // previous file stays until ReloadLangFile.
  void SetCurrentFile(const std::wstring& fileName) { FCurrentFile = fileName; }
  const std::wstring& CurrentFile() const { return FCurrentFile; }

  // The value of the key in the current file, else in English.ini beside it,
  // else def. An empty value counts as untranslated.
  std::wstring ReadLangText(const std::wstring& section, const std::wstring& key, const std::wstring& def);
  // Drops the cache of the current file and reads the file again when it exists.
  void ReloadLangFile();

  // Read from the current file each time, not from the caches.
  BYTE LangFontCharset() const;
  std::wstring LangFontName() const;
  int LangFontSize() const;
  TLangFont LangFont() const { return {LangFontCharset(), LangFontName(), LangFontSize()}; }

private:
  std::wstring FCurrentFile;
  std::optional<TMemIniFile> FCurrent;
  // English.ini is read once and kept for the whole run, whatever the language.
  std::optional<TMemIniFile> FEnglish;
};

// The program's language state.
extern TLanguage Language;

inline std::wstring ReadLangText(const std::wstring& section, const std::wstring& key, const std::wstring& def) {
  return Language.ReadLangText(section, key, def);
}
inline void ReloadLangFile() { Language.ReloadLangFile(); }
inline BYTE LangFontCharset() { return Language.LangFontCharset(); }
inline std::wstring LangFontName() { return Language.LangFontName(); }
inline int LangFontSize() { return Language.LangFontSize(); }

// A Windows character-set identifier ("GB2312_CHARSET") as its number; 0 when unknown.
BYTE CharsetFromIdent(const std::wstring& ident);

// Reads a language or other INI file held in UTF-16LE (with its byte-order
// mark), UTF-8 or the system code page; nullopt when it cannot be read.
std::optional<TMemIniFile> LoadIniText(const std::wstring& fileName);

// The texts of one window's components: captions and hints are looked up in
// [Translation] under "<form>.<component>.caption" and "<form>.<component>.hint"
// (key names compare without case), with the component's current text as the
// default, so a second localisation keeps what the file does not replace.
class TFormTexts {
public:
  explicit TFormTexts(std::wstring formName, TLanguage& language = Language)
      : FFormName(std::move(formName)), FLanguage(language) {}
  const std::wstring& FormName() const { return FFormName; }
  // The frame caption: "<form>.caption".
  std::wstring FrameCaption(const std::wstring& current) const;
  std::wstring Caption(const std::wstring& component, const std::wstring& current) const;
  std::wstring Hint(const std::wstring& component, const std::wstring& current) const;

private:
  std::wstring FFormName;
  TLanguage& FLanguage;
};

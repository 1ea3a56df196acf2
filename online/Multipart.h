#pragma once
// A multipart/form-data body: text parts in UTF-8 and file parts, joined with
// a boundary that occurs in none of them.

#include <string>
#include <vector>

class TMultipartBody {
public:
  void AddText(const std::wstring& name, const std::wstring& value);
  // A file part with the file's bytes; false (and no part) when it cannot be read.
  bool AddFile(const std::wstring& name, const std::wstring& fileName);
  // A file part with given bytes.
  void AddFileBytes(const std::wstring& name, const std::wstring& baseName, std::string bytes);
  void Clear() { FParts.clear(); }
  bool Empty() const { return FParts.empty(); }

  // Builds the body; contentType receives "multipart/form-data; boundary=...".
  std::string Build(std::string& contentType) const;

private:
  struct TPart {
    std::string Name;
    std::string FileName;  // empty for a text part
    std::string ContentType;
    std::string Data;
    bool IsFile = false;
  };
  std::vector<TPart> FParts;
};

// A name or file name for a quoted header parameter: quote, CR and LF are
// percent-encoded as browsers send them, so no name can end the parameter.
std::string QuoteFormName(const std::wstring& name);
// The content type of a file, from its extension.
std::string ContentTypeOf(const std::wstring& fileName);

/*
 * Assembles a multipart/form-data body from text parts and file parts. Each Add call puts names
 * into quoted-parameter form and stores a TPart with its data and content type; Build then draws a
 * boundary found in no part's data and writes the parts in the order they were added.
 */
#include "online/Multipart.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <random>

#include "base/SysUtils.h"
#include "online/HttpClient.h"

// Works on the UTF-8 bytes, so a"b becomes a%22b while non-ASCII characters pass through as their
// UTF-8 bytes.
std::string QuoteFormName(const std::wstring& name) {
  std::string out;
  for (char c : Utf8(name)) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

std::string ContentTypeOf(const std::wstring& fileName) {
  // The extension is lower-cased, so "Shot.JPG" gives "image/jpeg"; a name without a dot gives the
  // octet-stream type.
  const size_t dot = fileName.find_last_of(L'.');
  const std::wstring ext = dot == std::wstring::npos ? std::wstring() : LowerCase(fileName.substr(dot + 1));
  if (ext == L"png") return "image/png";
  if (ext == L"jpg" || ext == L"jpeg" || ext == L"jpe") return "image/jpeg";
  if (ext == L"gif") return "image/gif";
  if (ext == L"bmp") return "image/bmp";
  if (ext == L"txt") return "text/plain";
  return "application/octet-stream";
}

void TMultipartBody::AddText(const std::wstring& name, const std::wstring& value) {
  TPart part;
  part.Name = QuoteFormName(name);
  part.ContentType = "text/plain; charset=UTF-8";
  part.Data = Utf8(value);
  FParts.push_back(std::move(part));
}

bool TMultipartBody::AddFile(const std::wstring& name, const std::wstring& fileName) {
  std::ifstream in(fileName.c_str(), std::ios::binary);
  if (!in) return false;
  // Reads the whole file into memory.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error after opening drops the part and returns false; reaching end of file is not an
  // error.
  if (in.bad()) return false;
  // Only the base name goes into the part, cut at the last backslash or slash.
  const size_t slash = fileName.find_last_of(L"\\/");
  AddFileBytes(name, slash == std::wstring::npos ? fileName : fileName.substr(slash + 1), std::move(bytes));
  return true;
}

void TMultipartBody::AddFileBytes(const std::wstring& name, const std::wstring& baseName, std::string bytes) {
  TPart part;
  part.Name = QuoteFormName(name);
  part.FileName = QuoteFormName(baseName);
  part.ContentType = ContentTypeOf(baseName);
  part.Data = std::move(bytes);
  part.IsFile = true;
  FParts.push_back(std::move(part));
}

std::string TMultipartBody::Build(std::string& contentType) const {
  // A random boundary, drawn again in the unlikely case that a part holds it.
  std::random_device seed;
  // The tick count is mixed into the seed, so boundaries still differ between runs where
  // random_device repeats.
  std::mt19937_64 random(seed() ^ GetTickCount64());
  std::string boundary;
  for (;;) {
    char text[64];
    snprintf(text, sizeof(text), "----TidewellBoundary%016llx%08x", static_cast<unsigned long long>(random()),
             static_cast<unsigned>(random()));
    boundary = text;
    bool clash = false;
    // A boundary that occurs inside any part's data would end that part early, so such a draw is
    // thrown away.
    for (const TPart& part : FParts)
      clash = clash || part.Data.find(boundary) != std::string::npos;
    if (!clash) break;
  }
  std::string body;
  for (const TPart& part : FParts) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + part.Name + "\"";
    if (part.IsFile) body += "; filename=\"" + part.FileName + "\"";
    body += "\r\nContent-Type: " + part.ContentType + "\r\n";
    // File parts are sent as raw bytes, text parts as UTF-8.
    body += part.IsFile ? "Content-Transfer-Encoding: binary\r\n\r\n" : "Content-Transfer-Encoding: 8bit\r\n\r\n";
    body += part.Data;
    body += "\r\n";
  }
  // The closing delimiter, the boundary followed by "--", ends the body.
  body += "--" + boundary + "--\r\n";
  contentType = "multipart/form-data; boundary=" + boundary;
  return body;
}

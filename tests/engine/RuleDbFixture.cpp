/*
 * Builds rule database files for the engine tests from the schema in the source tree. SchemaSql
 * reads that schema through a Z: drive path, and MakeRuleDb appends the caller's rows to it and
 * runs the whole text on the shared singleton holder. The holder is closed before the build and
 * closed again after it.
 */
#include "tests/engine/RuleDbFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/TestSupport.h"

std::wstring HostPath(const std::string& unixPath) {
  std::wstring w = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
  std::replace(w.begin(), w.end(), L'/', L'\\');
  return w;
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

std::string SchemaSql() { return ReadAll(HostPath(TW_SOURCE_DIR "/resources/rules/schema.sql")); }

TSQLLiteHelper& Db() { return TSQLLiteHelper::Instance(); }

void MakeRuleDb(const std::wstring& path, const std::string& key, const std::string& rows) {
  // Closing the holder first lets the key set next be in place before the file is opened.
  Db().SetDatabaseName(L"");
  Db().SetKey(key);
  // Writing zero bytes leaves an empty file at path, so the schema's statements start from
  // nothing.
  ASSERT_TRUE(WriteFileBytes(path, "", 0));
  Db().SetDatabaseName(path);
  char* error = nullptr;
  const std::string sql = SchemaSql() + rows;
  auto connection = Db().Lock();
  ASSERT_EQ(sqlite3_exec(Db().GetDatabase(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  Db().SetDatabaseName(L"");
}

#pragma once
// The SQL that creates the rule database's tables, read from the source tree
// (the benchmarks build their own large rule files from it).

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadRuleSchema() {
  std::string path = "Z:" TW_SOURCE_DIR "/resources/rules/schema.sql";
  std::replace(path.begin(), path.end(), '/', '\\');
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

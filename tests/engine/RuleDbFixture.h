#pragma once
// Fixture rule databases for the engine tests: made from the shipped schema
// with the rows a test needs, encrypted with a test key or plain.

#include <string>

#include "engine/SQLLiteHelper.h"

// A build-machine path as the Windows side sees it.
std::wstring HostPath(const std::string& unixPath);
std::string ReadAll(const std::wstring& path);
// The shipped schema's statements.
std::string SchemaSql();

TSQLLiteHelper& Db();

// Makes a rule database at path with the shipped schema and the given rows,
// through the holder itself, and leaves the holder closed. Failures are
// reported as test failures (check HasFatalFailure() after it).
void MakeRuleDb(const std::wstring& path, const std::string& key, const std::string& rows);

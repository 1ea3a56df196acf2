// Builds the encrypted rule database from readable SQL files.
//
//   DbBuild <key file> <output file> <sql file>...
//
// The key is read from a file that the build writes from the same setting
// that gives the program its default key, so that the key never stands on a
// command line and the two can never differ. The SQL files run in the given order inside one
// transaction. The file is written beside the output under a temporary name,
// checked (opens with the key, refuses without it and with another key) and
// only then moved into place, so a failed build never leaves a half-made file.

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool Fail(const std::string& what) {
  std::fprintf(stderr, "DbBuild: %s\n", what.c_str());
  return false;
}

// Opens the file with the SQLCipher 4 scheme and the given key (none when empty).
sqlite3* OpenKeyed(const std::string& path, const std::string& key, int flags, std::string& error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc == SQLITE_OK && !key.empty()) {
    const int cipher = sqlite3mc_cipher_index("sqlcipher");
    if (cipher <= 0 || sqlite3mc_config(db, "cipher", cipher) != cipher ||
        sqlite3mc_config_cipher(db, "sqlcipher", "legacy", 4) != 4)
      rc = SQLITE_ERROR;
    else
      rc = sqlite3_key(db, key.data(), static_cast<int>(key.size()));
  }
  if (rc != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

int CountTables(const std::string& path, const std::string& key, std::string& error) {
  sqlite3* db = OpenKeyed(path, key, SQLITE_OPEN_READONLY, error);
  if (!db) return -1;
  sqlite3_stmt* stmt = nullptr;
  int count = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='table'", -1, &stmt, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    count = sqlite3_column_int(stmt, 0);
  else
    error = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return count;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  text = buf.str();
  return true;
}

bool Build(const std::string& out, int fileCount, char** files, const std::string& key) {
  const std::string temp = out + ".tmp";
  std::remove(temp.c_str());
  std::string error;
  sqlite3* db = OpenKeyed(temp, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
  if (!db) return Fail("cannot create " + temp + ": " + error);

  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (int i = 0; ok && i < fileCount; ++i) {
    std::string sql;
    if (!ReadFile(files[i], sql)) {
      ok = Fail(std::string("cannot read ") + files[i]);
      break;
    }
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ok = Fail(std::string(files[i]) + ": " + (message ? message : "error"));
      sqlite3_free(message);
    }
  }
  if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    ok = Fail(std::string("commit: ") + sqlite3_errmsg(db));
  sqlite3_close_v2(db);
  if (!ok) {
    std::remove(temp.c_str());
    return false;
  }

  // The file must open with the key and with nothing else.
  const int tables = CountTables(temp, key, error);
  std::string ignored;
  const bool opensPlain = CountTables(temp, "", ignored) >= 0;
  const bool opensOther = CountTables(temp, key + "x", ignored) >= 0;
  if (tables <= 0 || opensPlain || opensOther) {
    std::remove(temp.c_str());
    return Fail(tables <= 0 ? "built file does not open with its key: " + error
                            : "built file opens without its key");
  }
  std::remove(out.c_str());
  if (std::rename(temp.c_str(), out.c_str()) != 0) return Fail("cannot move the file to " + out);
  std::printf("DbBuild: %s with %d tables\n", out.c_str(), tables);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: DbBuild <key file> <output file> <sql file>...\n");
    return 2;
  }
  std::string key;
  if (!ReadFile(argv[1], key) || key.empty()) {
    std::fprintf(stderr, "DbBuild: no key in %s\n", argv[1]);
    return 2;
  }
  return Build(argv[2], argc - 3, argv + 3, key) ? 0 : 1;
}

/*
 * Stores rules as fixed records plus one shared UTF-8 text pool: AddUtf8 appends a rule's six
 * texts and a record of their 32-bit start offsets, push_back converts a UTF-16 rule first, and
 * operator[] rebuilds views by ending each text where the next one starts. Info turns such views
 * back into an owned UTF-16 record.
 */
#include "engine/AdAppList.h"

#include <stdexcept>
#include <string>

#include "base/TextUtils.h"

TAdAppInfo TAdAppRule::Info() const {
  TAdAppInfo info;
  info.user = user;
  info.exeName = Utf8ToWide(exeName);
  info.Title = Utf8ToWide(Title);
  info.Desc = Utf8ToWide(Desc);
  info.params = Utf8ToWide(params);
  info.RemoveDir = RemoveDir;
  info.CanDel = CanDel;
  info.block = block;
  info.folder = Utf8ToWide(folder);
  info.express = Utf8ToWide(express);
  return info;
}

void TAdAppList::clear() {
  FText.clear();
  FRows.clear();
}

void TAdAppList::reserve(size_t rows, size_t bytes) {
  FRows.reserve(FRows.size() + rows);
  FText.reserve(FText.size() + bytes);
}

void TAdAppList::AddUtf8(const std::string_view (&texts)[TextCount], TFlags flags) {
  size_t bytes = 0;
  for (const std::string_view text : texts) bytes += text.size();
  // Offsets are 32-bit, so the pool may not pass UINT32_MAX bytes; subtracting from the limit
  // avoids overflowing the sum.
  if (bytes > UINT32_MAX - FText.size()) throw std::length_error("the program rule list is too large");
  TRecord row;
  row.Block = flags.block;
  row.User = flags.user;
  row.RemoveDir = flags.RemoveDir;
  row.CanDel = flags.CanDel;
  const size_t before = FText.size();
  AppendTexts(FText, texts, row.Start);
  try {
    FRows.push_back(row);
  } catch (...) {
    FText.resize(before);  // texts without their record would be read as the last rule's
    throw;
  }
}

void TAdAppList::push_back(const TAdAppInfo& rule) {
  const std::string texts[TextCount] = {WideToUtf8(rule.exeName), WideToUtf8(rule.Title),  WideToUtf8(rule.Desc),
                                        WideToUtf8(rule.params),  WideToUtf8(rule.folder), WideToUtf8(rule.express)};
  // The views point into texts, which lives until AddUtf8 returns.
  const std::string_view views[TextCount] = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
  AddUtf8(views, {rule.user, rule.RemoveDir, rule.CanDel, rule.block});
}

TAdAppRule TAdAppList::operator[](size_t index) const {
  // Index is not checked; it must be below size().
  const TRecord& row = FRows[index];
  // Example: starts {0,3,3,8,8,8}, next rule at 10: Title is 3..3 (empty), express 8..10.
  const size_t end = index + 1 < FRows.size() ? FRows[index + 1].Start[0] : FText.size();
  const auto text = [this, &row, end](size_t t) {
    const size_t to = t + 1 < TextCount ? row.Start[t + 1] : end;
    return std::string_view(FText.data() + row.Start[t], to - row.Start[t]);
  };
  TAdAppRule rule;
  rule.exeName = text(0);
  rule.Title = text(1);
  rule.Desc = text(2);
  rule.params = text(3);
  rule.folder = text(4);
  rule.express = text(5);
  rule.user = row.User;
  rule.RemoveDir = row.RemoveDir;
  rule.CanDel = row.CanDel;
  rule.block = row.Block;
  return rule;
}

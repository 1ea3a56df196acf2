#pragma once
// The program rules as a list. A rule set can hold hundreds of thousands of
// rules and the whole list is read at every protection start and for the
// scan categories, so the list keeps no object per rule: the texts of all
// rules stand one after another in one pool of UTF-8, as the rule file holds
// them (a read converts nothing and writes half the bytes of UTF-16), and a
// rule is a fixed record of where its texts start. Callers convert the few
// texts they use.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "engine/Items.h"
#include "engine/TextPool.h"

// One rule of a TAdAppList, with the field names of TAdAppInfo. The texts are
// UTF-8 views into the list's pool: valid until the list changes or goes.
struct TAdAppRule {
  std::string_view exeName, Title, Desc, params, folder, express;
  bool user = false;
  bool RemoveDir = false;
  bool CanDel = false;
  int32_t block = OptionAsk;
  // A record of its own with every text in UTF-16.
  TAdAppInfo Info() const;
};

class TAdAppList {
public:
  // The texts of a rule in the order the pool holds them.
  static constexpr size_t TextCount = 6;  // exeName, Title, Desc, params, folder, express
  struct TFlags {
    bool user = false;
    bool RemoveDir = false;
    bool CanDel = false;
    int32_t block = OptionAsk;
  };

  size_t size() const { return FRows.size(); }
  bool empty() const { return FRows.empty(); }
  void clear();
  // Room for rows more rules holding about bytes bytes of text in all.
  void reserve(size_t rows, size_t bytes);
  TAdAppRule operator[](size_t index) const;

  // Adds a rule at the end; the texts of AddUtf8 in the order of TextCount.
  // Raises std::length_error when the pool would pass 4 GB.
  void push_back(const TAdAppInfo& rule);
  void AddUtf8(const std::string_view (&texts)[TextCount], TFlags flags);

  // Bytes of text held, and all bytes held (pool and records, with their spare room).
  size_t TextBytes() const { return FText.size(); }
  size_t MemoryBytes() const { return FText.capacity() + FRows.capacity() * sizeof(TRecord); }

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TAdAppRule;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TAdAppRule;
    const_iterator(const TAdAppList* list, size_t index) : FList(list), FIndex(index) {}
    TAdAppRule operator*() const { return (*FList)[FIndex]; }
    const_iterator& operator++() {
      ++FIndex;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return FIndex == other.FIndex; }
    bool operator!=(const const_iterator& other) const { return FIndex != other.FIndex; }

  private:
    const TAdAppList* FList;
    size_t FIndex;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, FRows.size()}; }

private:
  // Where each text of a rule starts; a text ends where the next one starts
  // (the last one of a rule where the next rule's first starts, or at the pool's end).
  struct TRecord {
    uint32_t Start[TextCount];
    int32_t Block;
    bool User, RemoveDir, CanDel;
  };
  TTextPool FText;
  std::vector<TRecord> FRows;
};

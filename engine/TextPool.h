#pragma once
// The pool both rule lists keep their UTF-8 texts in, one after another. A
// read of the rule file appends several short texts for each of hundreds of
// thousands of rows: each row grows the pool once, without clearing the bytes
// it then writes, and texts of a few dozen bytes are copied inline rather
// than by a call into the C library for each.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// An allocator whose resize leaves new chars as they are: the pool writes them next.
template <typename T>
struct TUninitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TUninitAllocator<U>;
  };
  TUninitAllocator() = default;
  template <typename U>
  TUninitAllocator(const TUninitAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using TTextPool = std::vector<char, TUninitAllocator<char>>;

namespace text_pool_detail {

// Fixed-size copies compile to plain moves; a long text takes the library's copy.
inline void CopyText(char* to, const char* from, size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
    return;
  }
  for (; n >= 8; n -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
  if (n & 4) {
    std::memcpy(to, from, 4);
    to += 4;
    from += 4;
  }
  if (n & 2) {
    std::memcpy(to, from, 2);
    to += 2;
    from += 2;
  }
  if (n & 1) *to = *from;
}

}  // namespace text_pool_detail

// Appends the texts one after another at the pool's end; where each starts
// goes to starts when given. The caller keeps the pool under 4 GB.
template <size_t N>
void AppendTexts(TTextPool& pool, const std::string_view (&texts)[N], uint32_t* starts = nullptr) {
  size_t bytes = 0;
  for (const std::string_view text : texts) bytes += text.size();
  size_t at = pool.size();
  pool.resize(at + bytes);
  for (size_t i = 0; i < N; ++i) {
    if (starts) starts[i] = static_cast<uint32_t>(at);
    text_pool_detail::CopyText(pool.data() + at, texts[i].data(), texts[i].size());
    at += texts[i].size();
  }
}

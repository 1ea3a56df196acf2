#pragma once
// Lenient reads of reply members: the services' replies are outside input, so
// a member of the wrong kind reads as missing instead of raising.

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace jsonread {

// A whole number in the 32-bit range, also from a text of digits.
inline std::optional<int32_t> Int(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  int64_t value = 0;
  if (it->is_number_integer()) {
    value = it->get<int64_t>();
  } else if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > INT32_MAX) return std::nullopt;
    value = static_cast<int64_t>(it->get<uint64_t>());
  } else if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// A member's text: a string as it stands, a number in decimal.
inline std::optional<std::string> Text(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  return std::nullopt;
}

// The reply parsed, or a discarded value when it is not JSON.
inline nlohmann::json Parse(const std::string& utf8) { return nlohmann::json::parse(utf8, nullptr, false); }

}  // namespace jsonread

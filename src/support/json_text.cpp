#include "support/json_text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

#include "support/text.h"

namespace brivanta {
namespace {

// 0: the byte stands for itself; 'u': "\u00xx"; otherwise the letter after the backslash.
constexpr std::array<char, 256> ESCAPES = [] {
  std::array<char, 256> t{};
  // Every control byte starts as 'u' and the five with short escapes are then overwritten; bytes
  // from 0x80 up stay 0 and pass through.
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

void append_escaped(std::string& out, std::string_view s) {
  constexpr char HEX[] = "0123456789abcdef";
  std::size_t run = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char e = ESCAPES[static_cast<unsigned char>(s[i])];
    if (e == 0) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    if (e == 'u') {
      const auto c = static_cast<unsigned char>(s[i]);
      const char code[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
      out.append(code, sizeof code);
    } else {
      const char code[] = {'\\', e};
      out.append(code, sizeof code);
    }
  }
  out.append(s.data() + run, s.size() - run);
}

bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view utf8) {
  append_escaped(out, utf8);
}

void append_json_string(std::string& out, std::string_view utf8) {
  out.push_back('"');
  // The ASCII scan is a fast path; only text that fails both checks is copied through utf8_lossy.
  if (is_ascii(utf8) || is_valid_utf8(utf8)) {
    append_escaped(out, utf8);
  } else {
    append_escaped(out, utf8_lossy(utf8));
  }
  out.push_back('"');
}

std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_string_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

}  // namespace brivanta

// Percent-encoding with named byte sets, over Boost.URL's encoder, and one lenient decoder.
#pragma once
#include <boost/url/grammar/lut_chars.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brivanta {

// A set of bytes that percent-encoding writes as "%" and two upper-case hexadecimal digits; a byte
// outside it is copied. Held as the bytes it copies, the form Boost.URL's encoder reads.
class PercentEncodeSet {
  using Chars = boost::urls::grammar::lut_chars;

 public:
  // The ASCII bytes of a 128-bit map (byte n when bit n % 32 of word n / 32 is set) and every
  // byte from 0x80 up.
  static constexpr PercentEncodeSet from_ascii_map(const std::array<uint32_t, 4>& map) {
    return PercentEncodeSet(Chars(AsciiMapCopies{map}));
  }
  // Every byte but the ASCII letters, the digits and the characters of `copied`.
  static constexpr PercentEncodeSet all_but_alphanumerics_and(const char* copied) {
    return PercentEncodeSet(Chars("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") + Chars(copied));
  }
  // The controls (0x00 to 0x1F, 0x7F), every byte from 0x80 up and the characters of `more`.
  static constexpr PercentEncodeSet controls_non_ascii_and(const char* more) {
    return PercentEncodeSet(Chars(VisibleAscii{}) - Chars(more));
  }
  // This set and the characters of `more`.
  constexpr PercentEncodeSet with(const char* more) const { return PercentEncodeSet(copied_ - Chars(more)); }

  constexpr bool contains(unsigned char byte) const { return !copied_(byte); }
  constexpr const Chars& copied() const { return copied_; }

 private:
  struct AsciiMapCopies {
    std::array<uint32_t, 4> map;
    constexpr bool operator()(char c) const noexcept {
      const auto b = static_cast<unsigned char>(c);
      return b < 0x80 && ((map[b / 32] >> (b % 32)) & 1u) == 0;
    }
  };
  struct VisibleAscii {
    constexpr bool operator()(char c) const noexcept { return c >= 0x20 && c < 0x7F; }
  };
  constexpr explicit PercentEncodeSet(Chars copied) : copied_(copied) {}
  Chars copied_;
};

// The sets of the host, by the texts they encode.

// A drive path in hrefs and file names (the WebDAV drive's answers, Content-Disposition):
// controls, non-ASCII, space and "\"#%&'+,<>?@[\\]^`{|}". '/' and ':' are copied.
inline constexpr std::array<uint32_t, 4> DAV_PATH_ENCODE_MAP = {0xFFFFFFFF, 0xD00018ED, 0x78000001, 0xB8000001};
inline constexpr PercentEncodeSet DAV_PATH_ENCODE_SET = PercentEncodeSet::from_ascii_map(DAV_PATH_ENCODE_MAP);
// A drive path inside a path-addressed Graph URL: the same and ':', which would end the path there.
inline constexpr PercentEncodeSet GRAPH_PATH_ENCODE_SET = DAV_PATH_ENCODE_SET.with(":");
// A file name in a Graph URL: everything but ASCII letters and digits.
inline constexpr PercentEncodeSet FILE_NAME_ENCODE_SET = PercentEncodeSet::all_but_alphanumerics_and("");
// A name or value of application/x-www-form-urlencoded (the WHATWG URL standard's set): everything
// but ASCII letters, digits and "*-._"; the space is written "+" (`space_as_plus`).
inline constexpr PercentEncodeSet FORM_ENCODE_SET = PercentEncodeSet::all_but_alphanumerics_and("*-._");
// What may not stand literally in the path, query or fragment of a URL a browser sends: controls,
// space, non-ASCII, "\"<>\\^`{|}[]" and "%" (with `keep_escapes`, only a "%" that starts no escape).
inline constexpr PercentEncodeSet URL_TARGET_ENCODE_SET = PercentEncodeSet::controls_non_ascii_and(" \"<>\\^`{|}[]%");

struct PercentEncoding {
  // A space the set encodes is written "+".
  bool space_as_plus = false;
  // A "%" followed by two hexadecimal digits is copied with them: text already partly encoded.
  bool keep_escapes = false;
};

// `text` with every byte of `set` written as "%XX" (upper-case hexadecimal).
std::string percent_encode(std::string_view text, const PercentEncodeSet& set, PercentEncoding how = {});

struct PercentDecoding {
  // "+" is read as a space.
  bool plus_as_space = false;
};

// Every "%" followed by two hexadecimal digits (either case) becomes that byte; any other "%"
// stays as it is. The bytes come back as they are: the caller decides how to read them as text.
std::string percent_decode(std::string_view text, PercentDecoding how = {});

}  // namespace brivanta

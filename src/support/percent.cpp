#include "support/percent.h"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/hexdig_chars.hpp>

namespace brivanta {

namespace {

namespace grammar = boost::urls::grammar;

bool escape_at(std::string_view text, std::size_t at) {
  return text[at] == '%' && at + 2 < text.size() && grammar::hexdig_value(text[at + 1]) >= 0 &&
         grammar::hexdig_value(text[at + 2]) >= 0;
}

void append_encoded(std::string& out, std::string_view text, const PercentEncodeSet& set,
                    const boost::urls::encoding_opts& opts) {
  const std::size_t at = out.size();
  const std::size_t n = boost::urls::encoded_size(text, set.copied(), opts);
  out.resize(at + n);
  boost::urls::encode(out.data() + at, n, text, set.copied(), opts);
}

}  // namespace

std::string percent_encode(std::string_view text, const PercentEncodeSet& set, PercentEncoding how) {
  boost::urls::encoding_opts opts;
  opts.space_as_plus = how.space_as_plus;
  std::string out;
  if (!how.keep_escapes) {
    append_encoded(out, text, set, opts);
    return out;
  }
  out.reserve(text.size());
  std::size_t plain = 0;  // text[plain, i) is not yet written
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!escape_at(text, i)) continue;
    append_encoded(out, text.substr(plain, i - plain), set, opts);
    out.append(text.substr(i, 3));
    i += 2;
    plain = i + 1;
  }
  append_encoded(out, text.substr(plain), set, opts);
  return out;
}

std::string percent_decode(std::string_view text, PercentDecoding how) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (escape_at(text, i)) {
      out.push_back(static_cast<char>(grammar::hexdig_value(text[i + 1]) * 16 + grammar::hexdig_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(how.plus_as_space && c == '+' ? ' ' : c);
    }
  }
  return out;
}

}  // namespace brivanta

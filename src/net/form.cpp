#include "net/form.h"

#include "support/percent.h"
#include "support/text.h"

namespace brivanta::net {
namespace {

std::string decode_component(std::string_view s) {
  return utf8_lossy(percent_decode(s, {.plus_as_space = true}));
}

}  // namespace

std::string form_encode_component(std::string_view text) {
  return percent_encode(text, FORM_ENCODE_SET, {.space_as_plus = true});
}

std::string form_encode(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += form_encode_component(name);
    out.push_back('=');
    out += form_encode_component(value);
  }
  return out;
}

FormFields form_decode(std::string_view text) {
  FormFields out;
  for (std::string_view piece : split(text, '&', EmptyPieces::drop)) {
    size_t eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    out.emplace_back(decode_component(name), decode_component(value));
  }
  return out;
}

}  // namespace brivanta::net

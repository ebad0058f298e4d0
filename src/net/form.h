// application/x-www-form-urlencoded bodies and queries, as the WHATWG URL standard writes and
// reads them: ASCII letters, digits and "*-._" stay, a space is "+", every other byte is "%XX".
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivanta::net {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// One name or value encoded.
std::string form_encode_component(std::string_view text);
// "name=value" pairs joined by "&", in the given order.
std::string form_encode(const FormFields& fields);
// The pairs of a query or body, in order: split on "&" (empty pieces dropped), name and value
// split at the first "=" (a piece without one has an empty value), "+" read as a space,
// percent-escapes decoded (a "%" not followed by two hex digits stays as it is), and the
// decoded bytes read as UTF-8 with invalid sequences replaced by U+FFFD.
FormFields form_decode(std::string_view text);

}  // namespace brivanta::net

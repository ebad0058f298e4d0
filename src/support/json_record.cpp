/*
 * Reads records described by a Record into one Value per field, either from raw text through
 * nlohmann's SAX interface (read_document, driving RecordSax) or from an already parsed json value
 * (read_value, walking it with token_of). Both paths turn each JSON value into a Token, hand it to
 * field_value for the field it lands on, and word every failure with the same message helpers, so
 * both give the same reasons for the same faults. RecordSax keeps only the first reason and
 * returns false from a handler to stop the parse; read_document then prefers that reason over the
 * parser's own result.
 */
#include "support/json_record.h"

#include <nlohmann/json.hpp>

#include <string>

#include "support/json_text.h"

namespace brivanta::json_record {

std::string parse_error_text(const std::exception& ex) {
  std::string what = ex.what();
  // "[json.exception.parse_error.101] parse error at line 1, column 2: …" without the tag.
  if (auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string::npos) {
    what.erase(0, end + 2);
  }
  return what;
}
namespace {

using nlohmann::json;

std::string backticked(std::string_view what, std::string_view name) {
  std::string out(what);
  out.append(" `").append(name).append("`");
  return out;
}

std::string duplicate_field(std::string_view name) {
  return backticked("duplicate field", name);
}
std::string missing_field(std::string_view name) {
  return backticked("missing field", name);
}

// Reports `found` against the record's field count: with two fields and three values this gives
// "invalid length 3, expected struct {name} with 2 elements", and with one field the word is
// "element".
std::string invalid_length(std::size_t found, const Record& record) {
  const std::size_t n = record.fields.size();
  std::string out = "invalid length " + std::to_string(found) + ", expected struct ";
  out.append(record.name).append(" with ").append(std::to_string(n)).append(n == 1 ? " element" : " elements");
  return out;
}

std::string wanted_for(FieldKind kind) {
  return kind == FieldKind::Text ? "a string" : "u64";
}

std::string invalid(std::string_view what, const std::string& found, std::string_view wanted) {
  std::string out(what);
  out.append(": ").append(found).append(", expected ").append(wanted);
  return out;
}

// A record's own matcher, when set, decides alone and is never backed by name lookup; otherwise
// the first field whose name equals the key wins. Either way none means the key's value is
// skipped.
std::optional<std::size_t> field_for_key(const Record& record, std::string_view key) {
  if (record.match) return record.match(key);
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    if (record.fields[i].name == key) return i;
  }
  return std::nullopt;
}

// One token of JSON as the value of a field: what it is (for messages) and what it holds.
struct Token {
  // number holds a value only for Unsigned and text only for String, while description is the
  // {found} part of messages and is filled for every kind.
  enum Kind { Null, Bool, Negative, Unsigned, Float, String, Array, Object } kind;
  std::string description;  // "integer `-1`", "map", …
  std::string text;         // String
  uint64_t number = 0;      // Unsigned
};

// The value a field gets from a token, or the reason it cannot take it.
std::expected<Value, std::string> field_value(const Field& field, Token&& t) {
  // Null reads as none only for an optional field; for any other field it falls through to an
  // invalid type reason.
  if (t.kind == Token::Null && field.optional) return Value{};
  if (field.kind == FieldKind::Text) {
    if (t.kind == Token::String) return Value{std::move(t.text)};
    return std::unexpected(invalid("invalid type", t.description, wanted_for(field.kind)));
  }
  // A U64 field takes only non-negative integers: a negative one is an invalid value, while floats
  // (even 2.0), strings, booleans, null and containers are invalid types.
  if (t.kind == Token::Unsigned) return Value{t.number};
  if (t.kind == Token::Negative) return std::unexpected(invalid("invalid value", t.description, "u64"));
  return std::unexpected(invalid("invalid type", t.description, wanted_for(field.kind)));
}

// Builds the record's values from the events of nlohmann's SAX parser, so that a key given
// twice is seen before a parsed object would fold it away, and stops at the first fault.
class RecordSax {
 public:
  // values_ starts as one monostate per field and seen_ as all false, so a field never reached
  // stays none; close() decides whether that is allowed.
  explicit RecordSax(const Record& record)
      : record_(record), values_(record.fields.size()), seen_(record.fields.size(), false) {}

  std::optional<std::string> error;
  bool complete = false;  // the top-level value has ended
  // Leaves the reader's values moved from, so it is called once, at the end of a parse.
  Values take() { return std::move(values_); }

  bool null() { return scalar({Token::Null, "null"}); }
  bool boolean(bool v) { return scalar({Token::Bool, std::string("boolean `") + (v ? "true" : "false") + "`"}); }
  // Non-negative signed integers are folded into Unsigned so a U64 field accepts them whichever
  // event the parser uses; only a negative one becomes Negative.
  bool number_integer(json::number_integer_t v) {
    const std::string d = "integer `" + std::to_string(v) + "`";
    if (v >= 0) return scalar({Token::Unsigned, d, {}, static_cast<uint64_t>(v)});
    return scalar({Token::Negative, d});
  }
  bool number_unsigned(json::number_unsigned_t v) {
    return scalar({Token::Unsigned, "integer `" + std::to_string(v) + "`", {}, v});
  }
  // The parser's raw text, not the parsed double, goes into the message, so `1.50` is reported as
  // written.
  bool number_float(json::number_float_t, const std::string& raw) {
    return scalar({Token::Float, "floating point `" + raw + "`"});
  }
  bool string(std::string& v) {
    // The description is made from v before v is moved into text; swapping the two steps would
    // describe an empty string.
    Token t{Token::String, "string " + json_string_text(v)};
    t.text = std::move(v);
    return scalar(std::move(t));
  }
  bool binary(json::binary_t&) { return fail("invalid type: binary data"); }

  bool start_object(std::size_t) { return open(Token::Object, "map"); }
  bool start_array(std::size_t) { return open(Token::Array, "sequence"); }

  bool key(std::string& k) {
    // Only keys of the record's own object matter; keys inside a skipped value or deeper are
    // ignored. A second key for a field fails here, before its value is read, because seen_ was
    // set when the first key's value began.
    if (skip_depth_ > 0 || depth_ != 1) return true;
    current_ = field_for_key(record_, k);
    if (current_ && seen_[*current_]) return fail(duplicate_field(record_.fields[*current_].name));
    return true;
  }

  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // The first reason wins over the parser's. Once the record's container has closed, any parser
    // complaint is about what follows it and is reported as trailing characters.
    if (error) return false;
    if (complete) return fail("trailing characters");
    return fail(parse_error_text(ex));
  }

 private:
  // Records only the first reason and always answers false, which stops the parser.
  bool fail(std::string reason) {
    if (!error) error = std::move(reason);
    return false;
  }

  // A container begins: the record itself, a field's value (a wrong type) or a skipped value.
  bool open(Token::Kind kind, const char* description) {
    // Inside a skipped value only the nesting is counted, so the matching close() knows when
    // skipping ends.
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    // The first container is the record: its kind fixes object form or array form for the rest of
    // the parse.
    if (depth_ == 0) {
      form_ = kind;
      depth_ = 1;
      return true;
    }
    // Any other container is a field's value: an array with too many elements has already failed
    // in take_slot, an unknown key's value is skipped with everything nested in it, and a
    // container for a known field is an invalid type, since fields hold only strings and integers.
    auto slot = take_slot();
    if (!slot) return !error;
    if (*slot == SKIP) {
      skip_depth_ = 1;
      return true;
    }
    return fail(invalid("invalid type", description, wanted_for(record_.fields[*slot].kind)));
  }

  bool close() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    // The record's own container ends.
    depth_ = 0;
    // When not skipping, only the record's own container can close here, because every nested one
    // either failed in open() or set skip_depth_. Array form checks only the count, so an optional
    // field still needs its place (as null); object form reports the first absent required field
    // in declaration order.
    if (form_ == Token::Array) {
      if (count_ < record_.fields.size()) return fail(invalid_length(count_, record_));
    } else {
      for (std::size_t i = 0; i < record_.fields.size(); ++i) {
        if (!seen_[i] && !record_.fields[i].optional) return fail(missing_field(record_.fields[i].name));
      }
    }
    complete = true;
    return true;
  }

  bool scalar(Token t) {
    if (skip_depth_ > 0) return true;
    // A scalar at the top level is the whole document, not a record: for text 5 this gives
    // "invalid type: integer `5`, expected struct {name}".
    if (depth_ == 0) {
      std::string wanted = "struct ";
      wanted.append(record_.name);
      return fail(invalid("invalid type", t.description, wanted));
    }
    auto slot = take_slot();
    // None comes only from an array overflow, which has set error, so this stops the parse.
    if (!slot) return !error;
    if (*slot == SKIP) return true;
    auto v = field_value(record_.fields[*slot], std::move(t));
    if (!v) return fail(v.error());
    values_[*slot] = std::move(*v);
    return true;
  }

  // An index no field can have, used as the slot of an unknown key's value.
  static constexpr std::size_t SKIP = static_cast<std::size_t>(-1);

  // The field that the value now beginning belongs to (SKIP for an unknown key's value).
  std::optional<std::size_t> take_slot() {
    std::size_t slot;
    if (form_ == Token::Array) {
      // An element past the last field fails at once, reporting the count it would make: three
      // values for two fields give "invalid length 3, …".
      if (count_ >= record_.fields.size()) {
        fail(invalid_length(count_ + 1, record_));
        return std::nullopt;
      }
      slot = count_++;
    } else {
      // The key's field is used once and then forgotten, so a value that follows no fresh key
      // never lands on a field.
      if (!current_) return SKIP;
      slot = *current_;
      current_.reset();
    }
    // Marking seen_ when the value begins, not when it is stored, is what lets key() catch a
    // second key for the same field.
    seen_[slot] = true;
    return slot;
  }

  const Record& record_;
  Values values_;
  std::vector<bool> seen_;
  Token::Kind form_ = Token::Object;
  int depth_ = 0;                       // 1 inside the record's container
  int skip_depth_ = 0;                  // nesting inside a skipped value
  std::size_t count_ = 0;               // array form: elements read
  std::optional<std::size_t> current_;  // object form: the field of the last key
};

// Mirrors the SAX handlers for a parsed value so read_value gives the same {found} texts; numbers
// are described with dump(), the library's formatting rather than the source text.
Token token_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return {Token::Null, "null"};
    case json::value_t::boolean:
      return {Token::Bool, std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`"};
    case json::value_t::number_unsigned:
      return {Token::Unsigned, "integer `" + v.dump() + "`", {}, v.get<uint64_t>()};
    case json::value_t::number_integer: {
      const int64_t n = v.get<int64_t>();
      if (n >= 0) return {Token::Unsigned, "integer `" + v.dump() + "`", {}, static_cast<uint64_t>(n)};
      return {Token::Negative, "integer `" + v.dump() + "`"};
    }
    case json::value_t::number_float:
      return {Token::Float, "floating point `" + v.dump() + "`"};
    case json::value_t::string: {
      Token t{Token::String, "string " + json_string_text(v.get_ref<const std::string&>())};
      t.text = v.get<std::string>();
      return t;
    }
    case json::value_t::array:
      return {Token::Array, "sequence"};
    case json::value_t::object:
      return {Token::Object, "map"};
    default:
      return {Token::Null, "binary data"};
  }
}

}  // namespace

std::expected<Values, std::string> read_document(std::string_view text, const Record& record) {
  // The parser would pass over a byte order mark; a record file never begins with one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("expected value at line 1 column 1"));
  RecordSax sax(record);
  // Strict mode makes anything but whitespace after the top-level value a parse error, which
  // RecordSax turns into trailing characters; comments are not ignored.
  const bool ok = json::sax_parse(text, &sax, json::input_format_t::json, true, false);
  // A reason from the handlers wins over the parser's result; without one, a parse that failed or
  // never closed the record's container gives the generic text.
  if (sax.error) return std::unexpected(std::move(*sax.error));
  if (!ok || !sax.complete) return std::unexpected(std::string("malformed JSON"));
  return sax.take();
}

std::expected<Values, std::string> read_value(const json& value, const Record& record) {
  const std::size_t n = record.fields.size();
  Values values(n);
  // The array form needs exactly one element per field, so unlike object form an optional field
  // cannot be left out.
  if (value.is_array()) {
    if (value.size() != n) return std::unexpected(invalid_length(value.size(), record));
    for (std::size_t i = 0; i < n; ++i) {
      auto v = field_value(record.fields[i], token_of(value[i]));
      if (!v) return std::unexpected(v.error());
      values[i] = std::move(*v);
    }
    return values;
  }
  if (!value.is_object()) {
    std::string wanted = "struct ";
    wanted.append(record.name);
    return std::unexpected(invalid("invalid type", token_of(value).description, wanted));
  }
  std::vector<bool> seen(n, false);
  // nlohmann::json keeps object keys sorted and unique, so a duplicate can only come from a
  // matcher mapping two keys to one field, and among several faults the first in key order is
  // reported.
  for (const auto& [key, v] : value.items()) {
    auto slot = field_for_key(record, key);
    if (!slot) continue;
    if (seen[*slot]) return std::unexpected(duplicate_field(record.fields[*slot].name));
    seen[*slot] = true;
    auto r = field_value(record.fields[*slot], token_of(v));
    if (!r) return std::unexpected(r.error());
    values[*slot] = std::move(*r);
  }
  // Required fields are checked only after every key has been read, in declaration order.
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen[i] && !record.fields[i].optional) return std::unexpected(missing_field(record.fields[i].name));
  }
  return values;
}

}  // namespace brivanta::json_record

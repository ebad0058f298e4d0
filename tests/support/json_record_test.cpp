/*
 * Tests json_record reading a record described by a table of Fields, both from raw text through
 * read_document and from an already parsed nlohmann::json through read_value. Each Case pairs an
 * input with either the expected Values, one entry per field in table order, or the exact error
 * message, and check compares whichever applies. A record may be an object with keys in any order
 * or an array with exactly one element per field; optional fields read a null or absent value as
 * std::monostate.
 */
#include "support/json_record.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

namespace brivanta::json_record {
namespace {

// A record with every kind of field: name (text), count (u64), note (optional text), size
// (optional u64).
constexpr std::array<Field, 4> FIELDS = {{
    {"name", FieldKind::Text},
    {"count", FieldKind::U64},
    {"note", FieldKind::Text, true},
    {"size", FieldKind::U64, true},
}};
// With an empty matcher, keys must equal the field names exactly, so `Name` and `Count` below are
// skipped as unknown keys.
const Record SAMPLE{"Sample", FIELDS, {}};

struct Case {
  const char* text;
  std::string error;  // empty: reads as `values`
  Values values = {};
};

// An ASSERT here returns only from check, so the calling loop goes on to the next case, and
// streaming c.text labels which input failed.
void check(const Case& c, const std::expected<Values, std::string>& r) {
  if (c.error.empty()) {
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    EXPECT_EQ(*r, c.values) << c.text;
  } else {
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// FULL has every field set; BARE has both optional fields empty, which absent and null keys both
// produce.
const Values FULL = {std::string("a"), uint64_t{7}, std::string("n"), uint64_t{9}};
const Values BARE = {std::string("a"), uint64_t{7}, std::monostate{}, std::monostate{}};

TEST(JsonRecordDocument, ObjectAndArrayForms) {
  const Case cases[] = {
      {R"({"name":"a","count":7,"note":"n","size":9})", "", FULL},
      {R"({"size":9,"note":"n","count":7,"name":"a"})", "", FULL},
      {R"({"name":"a","count":7})", "", BARE},
      {R"({"name":"a","count":7,"note":null,"size":null})", "", BARE},
      // Unknown keys are skipped with whatever they hold, however deep.
      {R"({"x":{"name":1,"count":[{"y":[]}]},"name":"a","Count":"no","count":7,"z":[1,{"a":null}],"w":true})", "",
       BARE},
      {R"(["a",7,"n",9])", "", FULL},
      {R"(["a",7,null,null])", "", BARE},
      {"{\"name\":\"a\",\"count\":18446744073709551615}",
       "",
       {std::string("a"), uint64_t{18446744073709551615ull}, std::monostate{}, std::monostate{}}},
      {" \t\r\n{\"name\":\"a\",\"count\":7}\r\n\r\n \t", "", BARE},
  };
  // The largest u64 value and whitespace on both sides of the object are both accepted.
  for (const Case& c : cases) check(c, read_document(c.text, SAMPLE));
}

TEST(JsonRecordDocument, Rejections) {
  const Case cases[] = {
      {R"({"name":"a","name":"b","count":7})", "duplicate field `name`"},
      {R"({"name":"a","count":7,"size":null,"size":1})", "duplicate field `size`"},
      {R"({"count":7})", "missing field `name`"},
      {R"({"name":"a"})", "missing field `count`"},
      {R"({})", "missing field `name`"},
      {R"({"Name":"a","count":7})", "missing field `name`"},
      {R"([])", "invalid length 0, expected struct Sample with 4 elements"},
      {R"(["a",7,null])", "invalid length 3, expected struct Sample with 4 elements"},
      {R"(["a",7,null,null,1])", "invalid length 5, expected struct Sample with 4 elements"},
      {R"({"name":"a","count":7} {})", "trailing characters"},
      {R"({"name":"a","count":7}x)", "trailing characters"},
      {R"({"name":"a","count":7},)", "trailing characters"},
      {R"("a")", "invalid type: string \"a\", expected struct Sample"},
      {R"(7)", "invalid type: integer `7`, expected struct Sample"},
      {R"(null)", "invalid type: null, expected struct Sample"},
      {R"({"name":5,"count":7})", "invalid type: integer `5`, expected a string"},
      {R"({"name":null,"count":7})", "invalid type: null, expected a string"},
      {R"({"name":["a"],"count":7})", "invalid type: sequence, expected a string"},
      {R"({"name":"a","count":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"name":"a","count":1e3})", "invalid type: floating point `1e3`, expected u64"},
      {R"({"name":"a","count":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"name":"a","count":"17000"})", "invalid type: string \"17000\", expected u64"},
      {R"({"name":"a","count":null})", "invalid type: null, expected u64"},
      {R"({"name":"a","count":{}})", "invalid type: map, expected u64"},
      {R"({"name":"a","count":true})", "invalid type: boolean `true`, expected u64"},
      {R"(["a","7",null,null])", "invalid type: string \"7\", expected u64"},
  };
  // A missing field is reported in table order, so `{}` and `{"count":7}` both name `name`. A null
  // counts as a seen key, so a later `size` is a duplicate. Length errors quote the given length
  // and the field count of 4.
  for (const Case& c : cases) check(c, read_document(c.text, SAMPLE));
}

TEST(JsonRecordDocument, MalformedOrOutOfRangeIsAnError) {
  for (const char* text : {"", "   ", "{", R"({"name":"a",)", R"({"name":"a" "count":7})", "\xEF\xBB\xBF{}",
                           "{\"name\":\"\xFF\",\"count\":7}", R"({"name":"a","count":18446744073709551616})"}) {
    // Failures of the JSON text itself, including a number one above the largest u64, must give a
    // nonempty message without the library's "[json.exception" prefix, so the reader turns library
    // exceptions into its own text.
    auto r = read_document(text, SAMPLE);
    ASSERT_FALSE(r) << text;
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(r.error().find("[json.exception"), std::string::npos) << r.error();
  }
}

TEST(JsonRecordValue, ParsedValuesFollowTheSameRules) {
  const Case cases[] = {
      {R"({"name":"a","count":7,"note":"n","size":9})", "", FULL},
      {R"(["a",7,null,null])", "", BARE},
      {R"({"count":7})", "missing field `name`"},
      {R"(["a",7])", "invalid length 2, expected struct Sample with 4 elements"},
      {R"({"name":"a","count":-3})", "invalid value: integer `-3`, expected u64"},
      {R"({"name":"a","count":2.0})", "invalid type: floating point `2.0`, expected u64"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample"},
  };
  // read_value receives the parsed value, yet gives the same messages; `2.0` is still refused as
  // floating point, not taken as the integer 2.
  for (const Case& c : cases) check(c, read_value(nlohmann::json::parse(c.text), SAMPLE));
}

TEST(JsonRecordValue, TwoKeysNamingOneFieldAreADuplicate) {
  // A record whose fields answer to two spellings each.
  const KeyMatcher match = [](std::string_view key) -> std::optional<std::size_t> {
    if (key == "name" || key == "theName") return 0;
    if (key == "count" || key == "theCount") return 1;
    return std::nullopt;
  };
  constexpr std::array<Field, 2> two = {{{"name", FieldKind::Text}, {"count", FieldKind::U64}}};
  const Record aliased{"Aliased", two, match};
  const Values ok = {std::string("a"), uint64_t{1}};
  check({"camel", "", ok}, read_value(nlohmann::json::parse(R"({"theName":"a","theCount":1})"), aliased));
  // theName and name both map to index 0, so the second is a duplicate even though spelled
  // differently, and the message names the field from the table.
  check({"both", "duplicate field `name`"},
        read_value(nlohmann::json::parse(R"({"theName":"a","name":"a","count":1})"), aliased));
  // The same duplicate rule holds when reading from text.
  check({"text", "duplicate field `count`"}, read_document(R"({"name":"a","count":1,"theCount":2})", aliased));
  // For a one-field record the length message says "element", not "elements".
  check({"one field", "invalid length 0, expected struct One with 1 element"},
        read_document("[]", Record{"One", std::span<const Field>(two).first(1), {}}));
}

}  // namespace
}  // namespace brivanta::json_record

/*
 * Tests how one typed argument is read out of a command's JSON argument object, case by case in
 * tables. Each case is parsed, wrapped in a CommandArgs named "cmd" and read through one arg spec.
 * The result is then compared either with the expected value or with the whole error text that
 * argument_error builds from the command name, the key and a reason. Unsigned integers, booleans,
 * texts, text lists, records and lists of records are covered. Their optional forms take null and
 * a missing key as no value, yet still reject a present value that is wrong.
 */
#include "shell/command_args.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/json_record.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;

// Builds the expected error for command "cmd", so each case only states the key and the reason;
// the name must match the one run_cases gives CommandArgs.
std::string err(std::string_view key, std::string_view reason) {
  return argument_error("cmd", key, reason);
}

// One case: the argument object, and either the value read or the whole error text.
template <class T>
struct Case {
  // JSON text parsed anew for each case; it must be valid JSON, or json::parse throws before any
  // read happens.
  const char* args;
  std::optional<T> value;
  std::string error;  // empty when `value` is expected
};

// An ASSERT here returns from run_cases, so the first case whose success or failure is wrong stops
// the remaining cases of that table.
template <class T, class Read>
void run_cases(const std::vector<Case<T>>& cases, Read read) {
  for (const auto& c : cases) {
    const json args = json::parse(c.args);
    const CommandArgs a("cmd", args);
    auto r = read(a);
    // An empty error selects the success branch, so every case that expects a value must leave the
    // error as "", and every failing case must give a nonempty text.
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.args << " -> " << r.error();
      EXPECT_EQ(*r, *c.value) << c.args;
    } else {
      ASSERT_FALSE(r.has_value()) << c.args;
      EXPECT_EQ(r.error(), c.error) << c.args;
    }
  }
}

// 4294967295 (2^32 − 1) is the largest accepted value; 4294967296 and −1 are integers out of range
// ("invalid value"), while 1.5, strings, booleans and null are of the wrong kind ("invalid type").
TEST(CommandArgs, U32AndOptionalU32) {
  run_cases<uint32_t>(
      {
          {R"({"n":0})", 0u, ""},
          {R"({"n":4294967295})", 4294967295u, ""},
          {R"({"n":4294967296})", {}, err("n", "invalid value: integer `4294967296`, expected u32")},
          {R"({"n":-1})", {}, err("n", "invalid value: integer `-1`, expected u32")},
          {R"({"n":1.5})", {}, err("n", "invalid type: floating point `1.5`, expected u32")},
          {R"({"n":"5"})", {}, err("n", "invalid type: string \"5\", expected u32")},
          {R"({"n":true})", {}, err("n", "invalid type: boolean `true`, expected u32")},
          {R"({"n":null})", {}, err("n", "invalid type: null, expected u32")},
          {R"({})", {}, err("n", missing_key_reason("cmd", "n"))},
      },
      [](const CommandArgs& a) { return arg::read(a, arg::u32("n")); });

  // The optional form treats null and an absent key alike as no value, but a present out-of-range
  // number still fails with the same reason as the required form.
  run_cases<std::optional<uint32_t>>(
      {
          {R"({"n":null})", std::optional<uint32_t>{}, ""},
          {R"({})", std::optional<uint32_t>{}, ""},
          {R"({"n":7})", std::optional<uint32_t>{7}, ""},
          {R"({"n":4294967296})", {}, err("n", "invalid value: integer `4294967296`, expected u32")},
          {R"({"n":-1})", {}, err("n", "invalid value: integer `-1`, expected u32")},
      },
      [](const CommandArgs& a) { return arg::read(a, arg::optional_u32("n")); });
}

// 18446744073709551615 (2^64 − 1) still reads, and −9223372036854775808 fits a signed 64-bit
// integer, so it is an out-of-range integer. 2.0 is rejected as floating point even though it is
// whole.
TEST(CommandArgs, U64AndOptionalU64) {
  run_cases<uint64_t>(
      {
          {R"({"n":0})", 0u, ""},
          {R"({"n":18446744073709551615})", std::numeric_limits<uint64_t>::max(), ""},
          {R"({"n":4294967296})", 4294967296u, ""},
          // Beyond 64 bits the JSON reader only has a floating point number.
          {R"({"n":18446744073709551616})",
           {},
           err("n", "invalid type: floating point `1.8446744073709552e+19`, expected u64")},
          {R"({"n":-9223372036854775808})",
           {},
           err("n", "invalid value: integer `-9223372036854775808`, expected u64")},
          {R"({"n":2.0})", {}, err("n", "invalid type: floating point `2.0`, expected u64")},
          {R"({"n":[]})", {}, err("n", "invalid type: sequence, expected u64")},
          {R"({"n":{}})", {}, err("n", "invalid type: map, expected u64")},
      },
      [](const CommandArgs& a) { return arg::read(a, arg::u64("n")); });

  // The "other" case shows that unrelated keys are ignored and only the absence of "n" matters.
  run_cases<std::optional<uint64_t>>(
      {
          {R"({"n":null})", std::optional<uint64_t>{}, ""},
          {R"({"other":1})", std::optional<uint64_t>{}, ""},
          {R"({"n":42})", std::optional<uint64_t>{42}, ""},
          {R"({"n":-5})", {}, err("n", "invalid value: integer `-5`, expected u64")},
      },
      [](const CommandArgs& a) { return arg::read(a, arg::optional_u64("n")); });
}

// No coercion is made: neither the text "true" nor the numbers 1 or 0 count as booleans, and null
// is refused unless the optional form is used.
TEST(CommandArgs, BooleansAcceptOnlyJsonBooleans) {
  run_cases<bool>(
      {
          {R"({"b":true})", true, ""},
          {R"({"b":false})", false, ""},
          {R"({"b":"true"})", {}, err("b", "invalid type: string \"true\", expected a boolean")},
          {R"({"b":1})", {}, err("b", "invalid type: integer `1`, expected a boolean")},
          {R"({"b":null})", {}, err("b", "invalid type: null, expected a boolean")},
      },
      [](const CommandArgs& a) { return arg::read(a, arg::boolean("b")); });

  run_cases<std::optional<bool>>(
      {
          {R"({})", std::optional<bool>{}, ""},
          {R"({"b":null})", std::optional<bool>{}, ""},
          {R"({"b":false})", std::optional<bool>{false}, ""},
          {R"({"b":0})", {}, err("b", "invalid type: integer `0`, expected a boolean")},
      },
      [](const CommandArgs& a) { return arg::read(a, arg::optional_boolean("b")); });
}

// An empty string is a valid text, and a list where a text is expected is named a "sequence" in
// the reason.
TEST(CommandArgs, TextsAndListsOfText) {
  run_cases<std::string>(
      {
          {R"({"t":""})", std::string(), ""},
          {R"({"t":"a \"q\" b"})", std::string("a \"q\" b"), ""},
          {R"({"t":5})", {}, err("t", "invalid type: integer `5`, expected a string")},
          {R"({"t":["x"]})", {}, err("t", "invalid type: sequence, expected a string")},
          {R"({"t":null})", {}, err("t", "invalid type: null, expected a string")},
          {R"({"T":"x"})", {}, err("t", missing_key_reason("cmd", "t"))},  // keys match exactly
      },
      [](const CommandArgs& a) { return arg::read(a, arg::text("t")); });

  run_cases<std::optional<std::string>>(
      {
          {R"({"t":null})", std::optional<std::string>{}, ""},
          {R"({"t":"x"})", std::optional<std::string>{"x"}, ""},
          {R"({"t":false})", {}, err("t", "invalid type: boolean `false`, expected a string")},
      },
      [](const CommandArgs& a) { return arg::read(a, arg::optional_text("t")); });

  using List = std::vector<std::string>;
  // A bad element reports that element's own reason under the list's key "l", with no index, so
  // ["a",1] fails exactly as a lone 1 would for a text.
  run_cases<List>(
      {
          {R"({"l":[]})", List{}, ""},
          {R"({"l":["a","b"]})", List{"a", "b"}, ""},
          {R"({"l":["a",1]})", {}, err("l", "invalid type: integer `1`, expected a string")},
          {R"({"l":"a"})", {}, err("l", "invalid type: string \"a\", expected a sequence")},
          {R"({"l":null})", {}, err("l", "invalid type: null, expected a sequence")},
          {R"({})", {}, err("l", missing_key_reason("cmd", "l"))},
      },
      [](const CommandArgs& a) { return arg::read(a, arg::text_list("l")); });
}

// A non-object argument value has no keys at all: the required read fails with the missing-key
// reason, and the optional read gives nullopt rather than an error.
TEST(CommandArgs, ArgumentsThatAreNotAnObjectHoldNoKeys) {
  const json args = json::array({1, 2});
  const CommandArgs a("cmd", args);
  EXPECT_EQ(arg::read(a, arg::text("t")).error(), err("t", missing_key_reason("cmd", "t")));
  EXPECT_EQ(arg::read(a, arg::optional_text("t")).value(), std::nullopt);
}

// The defaulted == lets run_cases compare the read Pair with the expected one.
struct Pair {
  std::string a;
  std::optional<uint64_t> b;
  bool operator==(const Pair&) const = default;
};

// The fields are read back by their index in FIELDS, 0 for "a" and 1 for "b". "b" carries a third
// member set to true, and the cases below show it may be null or absent. "Pair" is the name that
// appears in errors such as "expected struct Pair".
ValueResult<Pair> read_pair(const json& v) {
  static constexpr json_record::Field FIELDS[] = {{"a", json_record::FieldKind::Text},
                                                  {"b", json_record::FieldKind::U64, true}};
  auto f = json_record::read_value(v, json_record::Record{"Pair", FIELDS, {}});
  // The record reader's error is passed on unchanged; arg::record then places it under the
  // argument's key, as in err("p", "missing field `a`").
  if (!f) return std::unexpected(f.error());
  return Pair{json_record::text_at(*f, 0), json_record::optional_u64_at(*f, 1)};
}

// A record is accepted as an object whose extra keys are ignored, or as an array holding exactly
// its two fields in order. A list of records may mix both forms in one list.
TEST(CommandArgs, RecordsAndListsOfRecordsThroughTheirReaders) {
  const auto param = arg::record<Pair>("p", read_pair);
  const auto list_spec = arg::record<std::vector<Pair>>("ps", arg::list_of<Pair>(read_pair));
  run_cases<Pair>(
      {
          {R"({"p":{"a":"x","b":3,"extra":true}})", Pair{"x", 3}, ""},
          {R"({"p":{"a":"x","b":null}})", Pair{"x", std::nullopt}, ""},
          {R"({"p":["x",4]})", Pair{"x", 4}, ""},
          {R"({"p":{"b":3}})", {}, err("p", "missing field `a`")},
          {R"({"p":["x"]})", {}, err("p", "invalid length 1, expected struct Pair with 2 elements")},
          {R"({"p":{"a":"x","b":-1}})", {}, err("p", "invalid value: integer `-1`, expected u64")},
          {R"({"p":"x"})", {}, err("p", "invalid type: string \"x\", expected struct Pair")},
          {R"({"p":null})", {}, err("p", "invalid type: null, expected struct Pair")},
          {R"({})", {}, err("p", missing_key_reason("cmd", "p"))},
      },
      [&](const CommandArgs& a) { return arg::read(a, param); });

  run_cases<std::vector<Pair>>(
      {
          {R"({"ps":[{"a":"x"},["y",1]]})", std::vector<Pair>{{"x", std::nullopt}, {"y", 1}}, ""},
          {R"({"ps":[{"a":"x"},{"a":2}]})", {}, err("ps", "invalid type: integer `2`, expected a string")},
          {R"({"ps":{}})", {}, err("ps", "invalid type: map, expected a sequence")},
      },
      [&](const CommandArgs& a) { return arg::read(a, list_spec); });
}

}  // namespace
}  // namespace brivanta::shell

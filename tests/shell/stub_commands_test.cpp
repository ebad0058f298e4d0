#include "shell/stub_commands.h"

#include <gtest/gtest.h>

#include "shell/cursor_position.h"

namespace brivanta::shell {
namespace {

using nlohmann::json;

TEST(Records, WritersKeepDeclarationOrder) {
  EXPECT_EQ(to_json(FavoriteEntry{"1", "Site", "https://x"}).dump(), R"({"id":"1","title":"Site","url":"https://x"})");
  EXPECT_EQ(to_json(LibraryInfo{"l", "Documentos"}).dump(), R"({"id":"l","name":"Documentos"})");
  EXPECT_EQ(to_json(ItemInfo{"i", "Pasta", true}).dump(), R"({"id":"i","name":"Pasta","is_folder":true})");
  EXPECT_EQ(to_json(CursorPosition{-1.5, 2}).dump(), R"({"x":-1.5,"y":2.0})");
}

TEST(Records, FavoriteInputReader) {
  struct Case {
    const char* json_text;
    std::string error;  // empty: reads {"1", "T", "u"}
  };
  for (const Case& c : {
           Case{R"({"id":"1","title":"T","url":"u"})", ""},
           Case{R"({"url":"u","extra":[1],"title":"T","id":"1"})", ""},
           Case{R"(["1","T","u"])", ""},
           Case{R"({"title":"T"})", "missing field `id`"},
           Case{R"({"id":"1","url":"u"})", "missing field `title`"},
           Case{R"({"id":"1","title":"T"})", "missing field `url`"},
           // A null is a value of the wrong type, not a missing field.
           Case{R"({"id":"1","title":null,"url":"u"})", "invalid type: null, expected a string"},
           Case{R"(["1",null,"u"])", "invalid type: null, expected a string"},
           Case{R"({"id":1,"title":"T","url":"u"})", "invalid type: integer `1`, expected a string"},
           Case{R"(["1","T"])", "invalid length 2, expected struct FavoriteInput with 3 elements"},
           Case{R"(["1","T","u","v"])", "invalid length 4, expected struct FavoriteInput with 3 elements"},
           Case{R"("1")", "invalid type: string \"1\", expected struct FavoriteInput"},
       }) {
    auto r = read_favorite_input(json::parse(c.json_text));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.json_text << ": " << r.error();
      EXPECT_EQ(r->id, "1");
      EXPECT_EQ(r->title, "T");
      EXPECT_EQ(r->url, "u");
    } else {
      ASSERT_FALSE(r) << c.json_text;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace brivanta::shell

#include "net/form.h"

#include <gtest/gtest.h>

namespace brivanta::net {
namespace {

TEST(Form, EncodesAsUrlEncodedForms) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"abcXYZ019*-._", "abcXYZ019*-._"},
      {"a b", "a+b"},
      {"openid profile offline_access", "openid+profile+offline_access"},
      {"http://localhost:1234", "http%3A%2F%2Flocalhost%3A1234"},
      {"+&=%~!'()", "%2B%26%3D%25%7E%21%27%28%29"},
      {"ação", "a%C3%A7%C3%A3o"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(form_encode_component(c.in), c.out) << c.in;
  EXPECT_EQ(form_encode({{"client_id", "x y"}, {"scope", "a+b"}, {"", ""}}), "client_id=x+y&scope=a%2Bb&=");
}

TEST(Form, DecodesPairsInOrder) {
  struct Case {
    std::string in;
    FormFields out;
  };
  const std::vector<Case> cases = {
      {"code=abc&state=xyz", {{"code", "abc"}, {"state", "xyz"}}},
      {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"flag&x=", {{"flag", ""}, {"x", ""}}},
      {"d=%20User+cancelled%20", {{"d", " User cancelled "}}},
      {"p=1%2B1=2", {{"p", "1+1=2"}}},
      {"bad=50%&odd=%zz%4", {{"bad", "50%"}, {"odd", "%zz%4"}}},
      {"u=%C3%A7&inv=%FF", {{"u", "ç"}, {"inv", "\xEF\xBF\xBD"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(form_decode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace brivanta::net

// The exact bytes of every JSON text the Office integration writes: the add-in reads them with
// its own parser, so key order, spacing and escapes stay as they are.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "office/ipc_endpoint.h"
#include "office/ipc_text.h"
#include "office/office_addin.h"
#include "office/office_save.h"
#include "office/office_upload.h"

namespace brivanta::office {
namespace {

// A text with each kind of character the writers treat differently: quote, backslash, TAB, LF,
// CR, another control character, a slash (never escaped) and non-ASCII letters.
const std::string TRICKY = std::string("a\"b\\c\td\ne\rf\x01g/\xC3\xA9h\xF0\x9F\x93\x81", 21);
const std::string TRICKY_JSON = R"("a\"b\\c\td\ne\rf\u0001g/)"
                                "\xC3\xA9h\xF0\x9F\x93\x81"
                                R"(")";

TEST(OfficeJsonTexts, EveryWriterKeepsItsBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {json_quote(TRICKY), TRICKY_JSON},
      {json_quote(""), R"("")"},
      {save_target_reply(std::nullopt), R"({"action":"cancel"})"},
      {save_target_reply(OfficeSaveAnswer{"cancel", "s", "f", "n"}), R"({"action":"cancel"})"},
      {save_target_reply(OfficeSaveAnswer{"saveas", "b!x", "", "Plano.docx"}),
       R"({"action":"saveas","slug":"b!x","folder":"","fileName":"Plano.docx"})"},
      {save_target_reply(OfficeSaveAnswer{"saveas", TRICKY, TRICKY, TRICKY}),
       R"({"action":"saveas","slug":)" + TRICKY_JSON + R"(,"folder":)" + TRICKY_JSON + R"(,"fileName":)" + TRICKY_JSON +
           "}"},
      {ipc_endpoint_info_text(53211, "abc-_09"), R"({"port":53211,"token":"abc-_09"})"},
      {ipc_endpoint_info_text(0, ""), R"({"port":0,"token":""})"},
      {office_config_text({false, false, false}), R"({"addButton":false,"interceptSave":false,"lockdown":false})"},
      {office_config_text({true, false, true}), R"({"addButton":true,"interceptSave":false,"lockdown":true})"},
      {upload_reply("https://contoso.sharepoint.com/a b.docx"),
       R"({"webUrl":"https://contoso.sharepoint.com/a b.docx"})"},
      {upload_reply(""), R"({"webUrl":""})"},
      {upload_failure_reply(TRICKY), R"({"webUrl":"","error":)" + TRICKY_JSON + "}"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace brivanta::office

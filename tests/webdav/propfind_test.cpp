/*
 * Checks the WebDAV PROPFIND handler end to end against a fake Graph backend. Each test sends a
 * request through the harness and compares the multistatus body with one assembled from the helper
 * functions below. It also checks which Graph URLs were fetched and what was logged. The helpers
 * build expected entries as exact strings, so any change in element order, escaping or property
 * set in the handler shows up as a mismatch. Stand-alone tests then pin the Graph JSON reader, the
 * ISO-to-HTTP date conversion and escaping inside a file entry.
 */
#include "webdav/propfind.h"

#include <gtest/gtest.h>

#include "webdav/webdav_test_support.h"

namespace brivanta::webdav {
namespace {

using namespace testing;

// XML_HEAD and XML_TAIL wrap every expected body; doc() places entries between them, so an empty
// entry list still yields a well-formed multistatus.
const std::string XML_HEAD = R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)";
const std::string XML_TAIL = "</D:multistatus>";
// Appended only to file entries, never to collections. Expected file responses therefore advertise
// exclusive and shared write locks and an empty lockdiscovery.
const std::string LOCKS =
    "<D:supportedlock><D:lockentry><D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype>"
    "</D:lockentry><D:lockentry><D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockentry>"
    "</D:supportedlock><D:lockdiscovery/>";

// Expected folder entry: the href must already end in '/', and the last-modified text is a fixed
// default, since collection entries here never carry a date taken from Graph.
std::string collection(const std::string& href, const std::string& name) {
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:displayname>" + name +
         "</D:displayname><D:resourcetype><D:collection/></D:resourcetype><D:getlastmodified>Thu, 21 May 2026 00:00:00 "
         "GMT</D:getlastmodified></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

// Expected file entry. Size and date are passed as the exact text the handler must print, and the
// name must already be XML-escaped by the caller, as the "&amp;" arguments below show.
std::string file(const std::string& href, const std::string& name, const std::string& size, const std::string& type,
                 const std::string& date) {
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:displayname>" + name +
         "</D:displayname><D:resourcetype/><D:getcontentlength>" + size + "</D:getcontentlength><D:getcontenttype>" +
         type + "</D:getcontenttype><D:getlastmodified>" + date + "</D:getlastmodified>" + LOCKS +
         "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

// Expected entry for a path that resolves to nothing: an empty prop with a 404 propstat inside an
// otherwise successful 207 multistatus.
std::string not_found(const std::string& href) {
  return "<D:response><D:href>" + href +
         "</D:href><D:propstat><D:prop/><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>";
}

std::string doc(const std::vector<std::string>& entries) {
  std::string out = XML_HEAD;
  for (const auto& e : entries) out += e;
  return out + XML_TAIL;
}

// Counts responses by scanning for the opening tag; restarting the search at at + 1 keeps one
// match from being counted twice. Used where spelling out 501 expected entries is impractical.
size_t count_entries(const std::string& body) {
  size_t n = 0;
  for (size_t at = body.find("<D:response>"); at != std::string::npos; at = body.find("<D:response>", at + 1)) ++n;
  return n;
}

const std::string XLSX = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Each test starts from the small fixture loaded into the fake and a ready harness. TearDown
// resets the fake so faults and settings set by one test do not reach the next.
struct PropfindTest : ::testing::Test {
  StateHarness h;
  void SetUp() override {
    h.fake.load_fixture(small_fixture());
    h.ready();
  }
  void TearDown() override { h.fake.reset(); }

  // Sends a PROPFIND with a fixed Host, and with a Depth header only when depth is given (nullopt
  // omits the header, while "" sends it empty). It then checks the rules every answer keeps: a 207
  // carries exactly the XML content type and the DAV header and must pass xmllint, while any other
  // status has no body and no headers at all.
  Answer propfind(const std::string& target, std::optional<std::string> depth = std::nullopt) {
    net::Headers headers = {{"host", "localhost:4000"}};
    if (depth) headers.emplace_back("depth", *depth);
    Answer a = call(*h.state, request("PROPFIND", target, headers));
    if (a.status == 207) {
      EXPECT_EQ(a.headers, (net::Headers{{"Content-Type", "application/xml; charset=utf-8"}, {"DAV", "1, 2"}}));
      EXPECT_EQ(xmllint_errors(a.body), "") << target;
    } else {
      EXPECT_EQ(a.body, "");
      EXPECT_TRUE(a.headers.empty());
    }
    return a;
  }
};

TEST_F(PropfindTest, RootListing) {
  const std::string self = collection("/Brivanta/", "Brivanta");
  // The bare slash and the root with and without a trailing slash answer alike. Depth 0 gives only
  // the root entry; no Depth lists each drive as a collection, with the slug percent-encoded in
  // the href ("area%201") and the display name as plain text.
  for (const char* target : {"/", "/Brivanta", "/Brivanta/"}) {
    EXPECT_EQ(propfind(target, "0").body, doc({self})) << target;
    EXPECT_EQ(propfind(target).body, doc({self, collection("/Brivanta/documentos/", "Documentos"),
                                          collection("/Brivanta/area%201/", "Área 1")}))
        << target;
  }
  // Replacing the drive list changes the listing at once, and a display name containing '&', '<'
  // and '>' comes out as XML entities.
  h.state->set_drives({{"rd", "R&D <Projetos>", "b!x"}});
  EXPECT_EQ(propfind("/Brivanta/", "1").body, doc({self, collection("/Brivanta/rd/", "R&amp;D &lt;Projetos&gt;")}));

  // With picker_active false the root lists one notice text file of 1060 bytes instead of the
  // drives; Depth 0 still returns only the root entry.
  h.state->picker_active = false;
  const std::string notice =
      file("/Brivanta/Brivanta%20-%20Apenas%20para%20sites.txt", "Brivanta - Apenas para sites.txt", "1060",
           "text/plain", "Thu, 21 May 2026 00:00:00 GMT");
  EXPECT_EQ(propfind("/Brivanta/").body, doc({self, notice}));
  EXPECT_EQ(propfind("/Brivanta/", "0").body, doc({self}));
  // No drives with the picker active lists only the root itself, so an empty drive list is not an
  // error.
  h.state->set_drives({});
  h.state->picker_active = true;
  EXPECT_EQ(propfind("/Brivanta/").body, doc({self}));
  // Every root answer above is built from local state, so the Graph request log stays empty.
  EXPECT_TRUE(h.graph_requests().empty()) << "the root listing never asks Graph";
}

TEST_F(PropfindTest, LibraryRootListsGraphChildrenInOrder) {
  // Entries follow Graph's order rather than being sorted by name, with the library folder first.
  // The notas.txt size is computed from its text's byte length, because the accented characters
  // take more than one byte each in UTF-8.
  const std::string expected = doc({
      collection("/Brivanta/documentos/", "Documentos"),
      file("/Brivanta/documentos/Relat%C3%B3rio%20final.XLSX", "Relatório final.XLSX", "1234", XLSX,
           "Mon, 03 Nov 2025 14:07:09 GMT"),
      file("/Brivanta/documentos/notas.txt", "notas.txt", std::to_string(std::string("Reunião às 10h.\n").size()),
           "text/plain", "Tue, 05 Mar 2024 10:20:30 GMT"),
      collection("/Brivanta/documentos/Projeto.Alfa/", "Projeto.Alfa"),
      file("/Brivanta/documentos/LEIAME", "LEIAME", "4", "application/octet-stream", "Sun, 31 Dec 2023 08:00:00 GMT"),
      collection("/Brivanta/documentos/Muitos/", "Muitos"),
  });
  // graph_requests() drains what was recorded, so the check below sees only this listing's fetch.
  h.graph_requests();
  EXPECT_EQ(propfind("/Brivanta/documentos/").body, expected);
  // A listing is a single children request that selects just the four needed fields and is capped
  // at 500 items.
  EXPECT_EQ(h.graph_requests(),
            (std::vector<std::string>{"/v1.0/drives/" + DOCS_ID +
                                      "/root/children?$select=name,size,folder,lastModifiedDateTime&$top=500"}));
  // "1", "infinity", a padded "00" and an empty Depth all list children, so "00" is not read as 0.
  // A path without the root prefix reaches the same library.
  for (const char* depth : {"1", "infinity", "00", ""})
    EXPECT_EQ(propfind("/documentos", depth).body, expected) << depth;
  // Doubled slashes act as single separators, and a Depth value that is not valid text falls back
  // to listing.
  EXPECT_EQ(propfind("/Brivanta//documentos//", std::string("\xC3\xA9")).body, expected)
      << "unreadable Depth reads as 1";
}

TEST_F(PropfindTest, FoldersFilesAndUnknownPaths) {
  // A folder whose name has a full stop: probed, then listed.
  EXPECT_EQ(propfind("/Brivanta/documentos/Projeto.Alfa").body,
            doc({collection("/Brivanta/documentos/Projeto.Alfa/", "Projeto.Alfa"),
                 file("/Brivanta/documentos/Projeto.Alfa/a%26b%20%3Cc%3E.pdf", "a&amp;b &lt;c&gt;.pdf", "10",
                      "application/pdf", "Thu, 29 Feb 2024 23:59:59 GMT")}));
  // A file: one entry named as the request names it, Depth not consulted.
  h.graph_requests();
  // A file answers with one entry whose href and name keep the request's own spelling, case
  // included, while size and type come from the matching Graph item. Depth 1 does not turn this
  // into a listing.
  EXPECT_EQ(propfind("/Brivanta/documentos/relat%C3%B3rio%20FINAL.xlsx", "1").body,
            doc({file("/Brivanta/documentos/relat%C3%B3rio%20FINAL.xlsx", "relatório FINAL.xlsx", "1234", XLSX,
                      "Mon, 03 Nov 2025 14:07:09 GMT")}));
  // The item is fetched by path with the request's percent-encoding carried over, and no children
  // request follows.
  EXPECT_EQ(h.graph_requests(), (std::vector<std::string>{"/v1.0/drives/" + DOCS_ID +
                                                          "/root:/relat%C3%B3rio%20FINAL.xlsx?$select=name,size,folder,"
                                                          "lastModifiedDateTime"}));
  // Depth 0 on a folder: no Graph request, listed even when Graph has no such folder.
  EXPECT_EQ(propfind("/Brivanta/documentos/Relat%C3%B3rios", "0").body,
            doc({collection("/Brivanta/documentos/Relat%C3%B3rios/", "Relatórios")}));
  // For Depth 0 on a folder path, the entry is built from the path alone, so Graph is not asked.
  EXPECT_TRUE(h.graph_requests().empty());
  // Unknown file: the not-found entry, nothing logged.
  EXPECT_EQ(propfind("/Brivanta/documentos/a/b.txt").body, doc({not_found("/Brivanta/documentos/a/b.txt")}));
  // A missing item is an ordinary outcome, so nothing is written to the log.
  EXPECT_TRUE(h.log->take().empty());
  // A folder of 700: Graph's first page only.
  Answer many = propfind("/Brivanta/documentos/Muitos");
  // 501 is the folder itself plus the 500 items of the first page ($top=500); later pages are not
  // followed.
  EXPECT_EQ(count_entries(many.body), 501u);
}

TEST_F(PropfindTest, RefusalsAndGraphFailures) {
  // A 401 on an item lookup is still answered as a not-found entry. Unlike a plain miss, it writes
  // one log line naming the path relative to the library.
  h.fake.set_fault({{"path", "/v1.0/drives/*/root:/a/b.txt"}, {"status", 401}});
  EXPECT_EQ(propfind("/Brivanta/documentos/a/b.txt").body, doc({not_found("/Brivanta/documentos/a/b.txt")}));
  auto lines = h.log->take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[webdav] graph_get_item error (a/b.txt): ")) << lines[0];

  // A failed children request has no per-item fallback: the whole PROPFIND becomes 503 with one
  // log line. The same happens when the body is not JSON.
  h.fake.set_fault({{"path", "/v1.0/drives/*/children"}, {"status", 404}});
  EXPECT_EQ(propfind("/Brivanta/documentos/").status, 503u);
  lines = h.log->take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[webdav] graph_list error: ")) << lines[0];
  h.fake.clear_faults();

  h.fake.set_fault({{"path", "/v1.0/drives/*/children"}, {"nonJson", true}});
  EXPECT_EQ(propfind("/Brivanta/documentos/").status, 503u);
  EXPECT_EQ(h.log->take().size(), 1u);
  h.fake.clear_faults();

  // Slugs must match exactly. An unknown slug is a 404 status rather than a not-found entry inside
  // a 207.
  EXPECT_EQ(propfind("/Brivanta/Documentos/").status, 404u) << "slugs compare with case";
  EXPECT_EQ(propfind("/Brivanta/financeiro/").status, 404u);
  // A drive whose id contains '/' and ".." answers 404 for its library.
  h.state->set_drives({{"bad", "Bad", "b!x/../../y"}});
  EXPECT_EQ(propfind("/Brivanta/bad/").status, 404u);
  h.ready();

  // Dot segments never reach Graph.
  h.graph_requests();
  // Percent-encoded dots are decoded before the dot-segment check, so "%2E%2E" is caught; the href
  // shows the decoded "..".
  EXPECT_EQ(propfind("/Brivanta/documentos/%2E%2E/outra/x.txt").body,
            doc({not_found("/Brivanta/documentos/../outra/x.txt")}));
  EXPECT_EQ(propfind("/Brivanta/documentos/./x", "0").body, doc({not_found("/Brivanta/documentos/./x")}));
  // An encoded backslash also counts as a separator when looking for dot segments, yet the href
  // keeps its %5C. A raw backslash is written into the href as %5C.
  EXPECT_EQ(propfind("/Brivanta/documentos/a%5C..%5C..%5Coutra/x.txt").body,
            doc({not_found("/Brivanta/documentos/a%5C..%5C..%5Coutra/x.txt")}));
  EXPECT_EQ(propfind("/Brivanta/documentos/..\\x", "0").body, doc({not_found("/Brivanta/documentos/..%5Cx")}));
  // All four are answered as not found locally, without any Graph request.
  EXPECT_TRUE(h.graph_requests().empty());

  // A ':' in a name never addresses an item's sub-resources in Graph; the href keeps it.
  const std::string base = "/v1.0/drives/" + DOCS_ID + "/root:/";
  // x.docx is looked up as an item, and the path ending in "versions" is listed as a folder (the
  // fake fails that listing, hence 503). In both Graph paths the colon is sent as %3A, so it stays
  // part of an ordinary name.
  EXPECT_EQ(propfind("/Brivanta/documentos/Plano.docx:/versions/x.docx").body,
            doc({not_found("/Brivanta/documentos/Plano.docx:/versions/x.docx")}));
  EXPECT_EQ(propfind("/Brivanta/documentos/Plano.docx:/versions").status, 503u);
  EXPECT_EQ(h.graph_requests(),
            (std::vector<std::string>{
                base + "Plano.docx%3A/versions/x.docx?$select=name,size,folder,lastModifiedDateTime",
                base + "Plano.docx%3A/versions:/children?$select=name,size,folder,lastModifiedDateTime&$top=500"}));
  // Drains the log lines from the failed listing so the checks below see only their own.
  h.log->take();

  // With an empty token, even Depth 0 on a library is 503. Once the picker is inactive as well the
  // answer is 404, so the gate is checked before the token.
  h.state->set_token("");
  EXPECT_EQ(propfind("/Brivanta/documentos/", "0").status, 503u);
  h.state->picker_active = false;
  EXPECT_EQ(propfind("/Brivanta/documentos/").status, 404u);
  // No log line may contain the harness's access token.
  for (const auto& line : h.log->take()) EXPECT_EQ(line.find("fake-access-token"), std::string::npos) << line;
}

// The reader's texts name the value it found in the record reader's words, whatever its kind;
// a list it reads whole keeps every field.
TEST(GraphRecords, ErrorsNameTheValueFound) {
  // Each malformed body must fail as a whole, with an error text naming the kind and value found
  // and the type expected.
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {R"({"value":[{"name":"a","size":-1}]})", "invalid value: integer `-1`, expected u64"},
      {R"({"value":[{"name":"a","size":1.5}]})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"value":[{"name":"a","size":"12"}]})", "invalid type: string \"12\", expected u64"},
      {R"({"value":[{"name":true}]})", "invalid type: boolean `true`, expected a string"},
      {R"({"value":[{"name":null}]})", "invalid type: null, expected a string"},
      {R"({"value":[{"name":"a","lastModifiedDateTime":7}]})", "invalid type: integer `7`, expected a string"},
      {R"({"value":["a\u00e9"]})", "invalid type: string \"a\u00e9\", expected struct GraphItem"},
      {R"({"value":false})", "invalid type: boolean `false`, expected a sequence"},
      {R"("x")", "invalid type: string \"x\", expected struct GraphList"},
      {R"({"value":[{"size":1}]})", "missing field `name`"},
  };
  for (const auto& c : cases) {
    auto list = read_graph_list(c.body);
    ASSERT_FALSE(list) << c.body;
    EXPECT_EQ(list.error(), c.error) << c.body;
  }
  // Unknown keys are skipped at any nesting, including arrays and objects. A folder object of any
  // content sets folder, and a null size reads as absent rather than as zero.
  auto list = read_graph_list(
      R"({"@odata.context":"x","value":[{"name":"a.txt","size":12,"lastModifiedDateTime":"2025-11-03T14:07:09Z",)"
      R"("extra":[1,{"b":null}]},{"name":"P","folder":{"childCount":0},"size":null}]})");
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].name, "a.txt");
  EXPECT_EQ((*list)[0].size, 12u);
  EXPECT_EQ((*list)[0].last_modified, "2025-11-03T14:07:09Z");
  EXPECT_FALSE((*list)[0].folder);
  EXPECT_EQ((*list)[1].name, "P");
  EXPECT_TRUE((*list)[1].folder);
  EXPECT_FALSE((*list)[1].size);
}

// http_date_from_iso works by position. Inputs too short or malformed give the fixed default text.
// Months outside 1..12 are clamped (00 and an overflowing number to January, 13 to December), an
// unreadable day becomes 1, and the time text after 'T' is copied without its trailing Z, empty
// included.
TEST(HttpDateFromIso, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "Thu, 21 May 2026 00:00:00 GMT"},
      {"2024-03", "Thu, 21 May 2026 00:00:00 GMT"},
      {"2024-03-05-1", "Thu, 21 May 2026 00:00:00 GMT"},
      {"2025-11-03T14:07:09Z", "Mon, 03 Nov 2025 14:07:09 GMT"},
      {"2024-03-05", "Tue, 05 Mar 2024 00:00:00 GMT"},
      {"2024-00-05T01:02:03Z", "Fri, 05 Jan 2024 01:02:03 GMT"},
      {"2024-13-05T01:02:03Z", "Thu, 05 Dec 2024 01:02:03 GMT"},
      {"2024-03-05T10:20:30.5+02:00", "Tue, 05 Mar 2024 10:20:30.5+02:00 GMT"},
      {"2024-03-xT08:00:00ZZ", "Fri, 01 Mar 2024 08:00:00 GMT"},
      {"2024-+3-+5T1Z", "Tue, 05 Mar 2024 1 GMT"},
      {"2024-99999999999999999999-05T00:00:00Z", "Fri, 05 Jan 2024 00:00:00 GMT"},
      {"2024-3-123T00:00:00Z", ", 123 Mar 2024 00:00:00 GMT"},  // day-name of a day outside its month: see below
      {"2024-03-05TZ", "Tue, 05 Mar 2024  GMT"},
  };
  for (const auto& c : cases) {
    const std::string got = http_date_from_iso(c.in);
    const std::string expected = c.out;
    // For expected texts starting with a comma, the day name is not pinned. The result must be
    // exactly three characters longer and end with the rest, so any three-letter day name passes.
    if (expected.starts_with(",")) {
      EXPECT_TRUE(got.size() == expected.size() + 3 && got.ends_with(expected)) << c.in << " → " << got;
    } else {
      EXPECT_EQ(got, expected) << c.in;
    }
  }
}

TEST(FileEntryXml, DateTextIsEscapedLikeTheNames) {
  // Graph's date goes into the entry as it came; markup in it must not end the element.
  const std::string entry = file_entry_xml("/Brivanta/a/b.txt", "b.txt", 1, "2024-01-02T<x>&");
  // The date is converted to HTTP form first and escaped afterwards, so markup in Graph's text
  // appears as entities inside getlastmodified.
  EXPECT_NE(entry.find("<D:getlastmodified>Tue, 02 Jan 2024 &lt;x&gt;&amp; GMT</D:getlastmodified>"), std::string::npos)
      << entry;
}

}  // namespace
}  // namespace brivanta::webdav

// The PROPFIND listing and the LOCK answer built from arbitrary Graph items, library names and
// request paths: every document the drive sends is well-formed XML with one response element per
// entry.
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "support/text.h"
#include "webdav/dispatch.h"
#include "webdav/graph.h"
#include "webdav/propfind.h"
#include "webdav/state.h"

namespace {

using namespace brivanta::webdav;
using brivanta::fuzz::require;

int xml_errors = 0;

void count_error(void*, xmlErrorPtr error) {
  if (error && error->level >= XML_ERR_ERROR) ++xml_errors;
}

// The number of response elements of a well-formed document; aborts on a malformed one.
size_t responses_in(const std::string& body) {
  // Errors reach the counter instead of standard error.
  xmlSetStructuredErrorFunc(nullptr, count_error);
  xml_errors = 0;
  xmlDocPtr doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), "listing.xml", nullptr, XML_PARSE_NONET);
  require(doc != nullptr && xml_errors == 0 && xmlDocGetRootElement(doc), "the drive's document is well-formed XML");
  size_t count = 0;
  for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST "response") == 0) ++count;
  }
  xmlFreeDoc(doc);
  return count;
}

WebDavState& state() {
  static WebDavState s = [] {
    WebDavSettings settings = default_webdav_settings();
    // Each look at the clock is a minute later, so that old LOCK entries go as they would.
    settings.clock = [] {
      static uint64_t now = 1'700'000'000'000;
      return now += 60'000;
    };
    settings.log_line = [](const std::string&) {};
    return WebDavState(std::move(settings));
  }();
  return s;
}

}  // namespace

BRIVANTA_FUZZ_TARGET(propfind) {
  // The children of a folder: Graph's reply when the input is one, else one item per line, each
  // line its name and its date, every other one a folder.
  std::vector<GraphItem> items;
  if (auto list = read_graph_list(input)) {
    items = std::move(*list);
  } else {
    const auto lines = brivanta::fuzz::lines_of(brivanta::utf8_lossy(input));
    for (size_t i = 0; i < lines.size(); ++i) {
      items.push_back(GraphItem{lines[i], lines[i], lines[i].size(), i % 2 == 1});
    }
  }
  const std::string slug = items.empty() ? "docs" : items.front().name;
  const std::string rest = items.size() > 1 ? items[1].name : "";
  std::vector<std::string> entries = {collection_entry_xml("/Brivanta/" + slug + "/", slug)};
  append_children_entries(entries, slug, rest, items);
  const size_t count = entries.size();
  require(responses_in(multistatus_response(std::move(entries)).body) == count, "one response element per entry");

  // The root listing with the items as libraries.
  WebDavState& s = state();
  std::vector<WebDavDrive> drives;
  for (const auto& item : items) drives.push_back({item.name, item.last_modified.value_or(""), "b!drive"});
  s.set_drives(drives);
  s.picker_active = true;
  require(responses_in(propfind_root(s, "1").body) == drives.size() + 1, "the root lists every library");
  s.picker_active = false;
  require(responses_in(propfind_root(s, "1").body) == 2, "with the gate shut the root lists the notice file");

  // The LOCK answer names the decoded request path (while a dialog may read the drive).
  brivanta::net::LoopbackRequest lock;
  lock.method = "LOCK";
  lock.target = std::string(input.substr(0, input.find('\n')));
  s.picker_active = true;
  const auto answer = handle_lock(lock, s);
  s.picker_active = false;
  if (answer.status == 200) {
    require(responses_in(answer.body) == 0, "the LOCK answer is well-formed XML");
  } else {
    require(answer.body.empty(), "a refused LOCK has no body");
  }
}

/*
 * Answers WebDAV PROPFIND requests. handle_propfind takes the stripped path of the request. An
 * empty path is answered at once by propfind_root from the state's library list, or with a single
 * notice file while the picker gate is closed. Otherwise the first segment names the library and
 * the rest is joined back into a path for propfind_in_drive. That function checks the gate, the
 * library, the token and dot segments. It then either probes one item with graph_get_item or lists
 * a folder with graph_list. Every entry is built by collection_entry_xml, file_entry_xml or
 * not_found_entry_xml and wrapped by multistatus_response.
 */
#include "webdav/propfind.h"

#include <array>
#include <charconv>

#include "support/text.h"
#include "webdav/dispatch.h"
#include "webdav/drive_lookup.h"
#include "webdav/paths.h"
#include "webdav/stream_file.h"

namespace brivanta::webdav {

namespace {

// Asks Graph only for the fields the entries use: name, size, folder flag and modification time.
constexpr std::string_view SELECT = "$select=name,size,folder,lastModifiedDateTime";

// Library hrefs always end with '/', marking them as collections.
std::string library_href(std::string_view slug) {
  return "/Brivanta/" + dav_percent_encode(slug) + "/";
}

std::string item_href(std::string_view slug, std::string_view path) {
  return "/Brivanta/" + dav_percent_encode(slug) + "/" + dav_percent_encode(path);
}

// "a/b/c.txt" gives "c.txt"; text without '/' is returned whole.
std::string last_segment(std::string_view rest) {
  auto slash = rest.rfind('/');
  return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

// Joins parts from index `from`: {"lib", "a", "b"} with 1 gives "a/b"; a `from` past the end gives
// "".
std::string join(const std::vector<std::string>& parts, size_t from) {
  std::string out;
  for (size_t i = from; i < parts.size(); ++i) {
    if (i > from) out.push_back('/');
    out += parts[i];
  }
  return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date (the day may lie outside its month).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Shifts January and February to the end of the previous year, so leap days fall last. Trace of
  // 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  // Rounds toward negative infinity for years before 0, so each 400-year era starts at a multiple
  // of 400.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

// "Report.PDF" gives "pdf", "README" gives "readme" and "a." gives "".
std::string extension_of(std::string_view name) {
  auto dot = name.rfind('.');
  return ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

std::string http_date_from_iso(std::string_view text) {
  // An empty modification time, as Graph items without one produce, gives the fixed date.
  if (text.empty()) return std::string(FIXED_HTTP_DATE);
  std::string_view date = text;
  // A date without 'T' gets midnight.
  std::string_view time = "00:00:00Z";
  if (auto t = text.find('T'); t != std::string_view::npos) {
    date = text.substr(0, t);
    time = text.substr(t + 1);
  }
  const std::vector<std::string_view> pieces = split(date, '-');
  if (pieces.size() != 3) return std::string(FIXED_HTTP_DATE);

  static constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static constexpr std::array<const char*, 7> WEEKDAYS = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  const std::string_view year = pieces[0];
  uint64_t month = 0;
  // An unreadable or zero month gives index 0 ("Jan"), and a month above 12 is clamped to 11
  // ("Dec"). For "2025-11-03" month is 10, "Nov".
  if (auto m = read_decimal(pieces[1], UINT64_MAX); m && *m > 0) month = std::min<uint64_t>(*m - 1, 11);
  // An unreadable day becomes 1; the day is written as read, even when it lies outside its month.
  uint64_t day = read_decimal(pieces[2], UINT32_MAX).value_or(1);
  while (time.ends_with('Z')) time.remove_suffix(1);

  // The weekday of the date as written; a year that is not a plain number counts as 1970.
  int64_t y = 1970;
  // The year is used for the weekday only when it reads as a number without a leading '+'; the
  // year text itself is always written as given.
  if (auto yn = read_decimal(year, 999'999'999); yn && !year.starts_with('+')) y = static_cast<int64_t>(*yn);
  const int64_t days = days_from_civil(y, static_cast<int64_t>(month) + 1, static_cast<int64_t>(day));
  // Keeps negative day counts in 0..6. Index 0 is "Thu" because day 0, 1970-01-01, was a Thursday;
  // 2025-11-03 gives an index of 4, "Mon".
  const int64_t weekday = ((days % 7) + 7) % 7;

  std::string day_text = std::to_string(day);
  // Pads to two digits: day 3 is written "03".
  if (day_text.size() < 2) day_text.insert(0, "0");
  std::string out = WEEKDAYS[static_cast<size_t>(weekday)];
  out.append(", ").append(day_text).append(" ").append(MONTHS[month]).append(" ");
  // The time goes out as it was after stripping its trailing 'Z's, so "14:07:09Z" gives
  // "14:07:09".
  out.append(year).append(" ").append(time).append(" GMT");
  return out;
}

void append_children_entries(std::vector<std::string>& entries, std::string_view slug, std::string_view rest,
                             const std::vector<GraphItem>& children) {
  entries.reserve(entries.size() + children.size());
  // What every child's href begins with; percent-encoding goes byte by byte and leaves "/" as
  // it is, so the encoded parts joined read as the encoded whole.
  std::string prefix = library_href(slug);
  if (!rest.empty()) prefix.append(dav_percent_encode(rest)).push_back('/');
  // One buffer is reused for every child, so it is rebuilt with assign instead of being allocated
  // anew.
  std::string href;
  for (const auto& item : children) {
    href.assign(prefix).append(dav_percent_encode(item.name));
    // Folders get a trailing '/' and a collection entry. Files lacking a size get 0, and files
    // lacking a date get the fixed date.
    if (item.folder) {
      href.push_back('/');
      entries.push_back(collection_entry_xml(href, item.name));
    } else {
      entries.push_back(file_entry_xml(href, item.name, item.size.value_or(0), item.last_modified.value_or("")));
    }
  }
}

namespace {

constexpr std::string_view ENTRY_HEAD = "<D:response><D:href>";
constexpr std::string_view COLLECTION_MIDDLE = "</D:href><D:propstat><D:prop><D:displayname>";
constexpr std::string_view COLLECTION_DATE =
    "</D:displayname><D:resourcetype><D:collection/></D:resourcetype><D:getlastmodified>";
constexpr std::string_view COLLECTION_TAIL =
    "</D:getlastmodified></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
constexpr std::string_view FILE_TAIL =
    "</D:getlastmodified><D:supportedlock><D:lockentry><D:lockscope><D:exclusive/></D:lockscope>"
    "<D:locktype><D:write/></D:locktype></D:lockentry><D:lockentry><D:lockscope><D:shared/></D:lockscope>"
    "<D:locktype><D:write/></D:locktype></D:lockentry></D:supportedlock><D:lockdiscovery/></D:prop>"
    "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";

}  // namespace

// Collections always carry the fixed date and no length, type or lock information; the href and
// the name are escaped.
std::string collection_entry_xml(std::string_view href, std::string_view name) {
  std::string out;
  out.reserve(ENTRY_HEAD.size() + COLLECTION_MIDDLE.size() + COLLECTION_DATE.size() + FIXED_HTTP_DATE.size() +
              COLLECTION_TAIL.size() + href.size() + name.size() + 32);
  out.append(ENTRY_HEAD);
  append_xml_escaped(out, href);
  out.append(COLLECTION_MIDDLE);
  append_xml_escaped(out, name);
  out.append(COLLECTION_DATE).append(FIXED_HTTP_DATE).append(COLLECTION_TAIL);
  return out;
}

std::string file_entry_xml(std::string_view href, std::string_view name, uint64_t size, std::string_view modified) {
  // The type comes from the name's extension, so a name without '.' uses its whole lower-cased
  // name as the extension.
  const std::string_view type = content_type_for_extension(extension_of(name));
  std::string out;
  out.reserve(ENTRY_HEAD.size() + FILE_TAIL.size() + href.size() + 2 * name.size() + type.size() + 256);
  out.append(ENTRY_HEAD);
  append_xml_escaped(out, href);
  out.append("</D:href><D:propstat><D:prop><D:displayname>");
  append_xml_escaped(out, name);
  out.append("</D:displayname><D:resourcetype/><D:getcontentlength>");
  // 24 bytes hold the 20 digits of the largest uint64_t.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, size).ptr);
  out.append("</D:getcontentlength><D:getcontenttype>");
  out.append(type);
  out.append("</D:getcontenttype><D:getlastmodified>");
  // The date carries Graph's text as it came: escaped like every other text of the entry.
  append_xml_escaped(out, http_date_from_iso(modified));
  out.append(FILE_TAIL);
  return out;
}

// An empty prop with a 404 status, inside the multistatus body.
std::string not_found_entry_xml(std::string_view href) {
  std::string out = "<D:response><D:href>";
  out.append(xml_escape(href))
      .append("</D:href><D:propstat><D:prop/><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>");
  return out;
}

boost::asio::awaitable<std::expected<std::optional<GraphItem>, std::string>> graph_get_item(const WebDavState& state,
                                                                                            const std::string& drive_id,
                                                                                            const std::string& path,
                                                                                            const std::string& token) {
  net::HttpRequest r;
  // Path-addressed Graph URL: root:/ followed by the encoded path.
  r.url = state.graph_base() + "/drives/" + drive_id + "/root:/" + encode_graph_path(path) + "?" + std::string(SELECT);
  r.bearer = token;
  auto response = co_await graph_perform(state, std::move(r));
  if (!response) co_return std::unexpected(std::move(response.error()));
  // Graph's 404 becomes an empty result rather than an error; any other status of 400 or more
  // becomes "HTTP status N".
  if (response->status == 404) co_return std::optional<GraphItem>{};
  if (response->status >= 400) co_return std::unexpected("HTTP status " + std::to_string(response->status));
  auto item = read_graph_item(response->body);
  if (!item) co_return std::unexpected("error decoding response body: " + item.error());
  co_return std::optional<GraphItem>{std::move(*item)};
}

boost::asio::awaitable<std::expected<std::vector<GraphItem>, std::string>> graph_list(const WebDavState& state,
                                                                                      const std::string& drive_id,
                                                                                      const std::string& path,
                                                                                      const std::string& token) {
  net::HttpRequest r;
  const std::string query = std::string(SELECT) + "&$top=500";
  // An empty path lists the library's root with the root/children form, since the root:/path: form
  // needs a path.
  if (path.empty()) {
    r.url = state.graph_base() + "/drives/" + drive_id + "/root/children?" + query;
  } else {
    r.url = state.graph_base() + "/drives/" + drive_id + "/root:/" + encode_graph_path(path) + ":/children?" + query;
  }
  r.bearer = token;
  auto response = co_await graph_perform(state, std::move(r));
  if (!response) co_return std::unexpected(std::move(response.error()));
  if (response->status >= 400) co_return std::unexpected("HTTP status " + std::to_string(response->status));
  auto list = read_graph_list(response->body);
  if (!list) co_return std::unexpected("error decoding response body: " + list.error());
  // Only the one page Graph returns is read, so folders with more than 500 children are listed in
  // part.
  co_return std::move(*list);
}

net::LoopbackResponse propfind_root(const WebDavState& state, const std::string& depth) {
  std::vector<std::string> entries;
  // The root's own entry comes first at every depth.
  entries.push_back(collection_entry_xml("/Brivanta/", "Brivanta"));
  // Every depth other than "0" lists children.
  if (depth != "0") {
    // While the gate is closed, the listing shows only the notice file in place of the libraries.
    if (!picker_gate_open(state)) {
      entries.push_back(file_entry_xml(NOTICE_FILE_HREF, NOTICE_FILE_NAME, NOTICE_FILE_LENGTH, ""));
    } else {
      for (const auto& d : state.drives())
        entries.push_back(collection_entry_xml(library_href(d.slug), d.display_name));
    }
  }
  return multistatus_response(std::move(entries));
}

boost::asio::awaitable<net::LoopbackResponse> propfind_in_drive(WebDavState& state, const std::string& slug,
                                                                const std::string& rest, const std::string& depth) {
  // The checks run in this order: a closed gate or an unknown or unsafe library gives 404, and a
  // missing token gives 503, before any Graph request is sent.
  if (!picker_gate_open(state)) co_return empty_response(404);
  auto drive = state.drive_for_slug(slug);
  if (!drive || !drive_id_is_safe(drive->drive_id)) co_return empty_response(404);
  const std::string token = state.token();
  if (token.empty()) co_return empty_response(503);
  // A "." or ".." segment would step out of the library inside Graph's path syntax.
  if (has_dot_segment(path_segments(rest)))
    co_return multistatus_response({not_found_entry_xml(item_href(slug, rest))});

  if (!rest.empty()) {
    const std::string name = last_segment(rest);
    // Only a last segment containing a '.' is probed as a possible file. A probed item that turns
    // out to be a folder falls through to the folder listing, and names without a '.' are listed
    // directly as folders.
    if (name.find('.') != std::string::npos) {
      auto probe = co_await graph_get_item(state, drive->drive_id, rest, token);
      const std::string href = item_href(slug, rest);
      // Graph errors and Graph 404s both come back as a 404 entry in a multistatus body; only the
      // error is logged.
      if (!probe) {
        state.log("[webdav] graph_get_item error (" + rest + "): " + probe.error());
        co_return multistatus_response({not_found_entry_xml(href)});
      }
      if (!*probe) co_return multistatus_response({not_found_entry_xml(href)});
      const GraphItem& item = **probe;
      if (!item.folder) {
        co_return multistatus_response(
            {file_entry_xml(href, name, item.size.value_or(0), item.last_modified.value_or(""))});
      }
    }
  }

  std::vector<std::string> entries;
  if (rest.empty()) {
    entries.push_back(collection_entry_xml(library_href(slug), drive->display_name));
  } else {
    // A folder inside the library gets its own entry with a trailing '/', named by its last
    // segment.
    entries.push_back(collection_entry_xml(item_href(slug, rest) + "/", last_segment(rest)));
  }
  if (depth == "0") co_return multistatus_response(std::move(entries));

  auto children = co_await graph_list(state, drive->drive_id, rest, token);
  if (!children) {
    state.log("[webdav] graph_list error: " + children.error());
    // A failed listing answers 503, even though the folder's own entry was already built.
    co_return empty_response(503);
  }
  append_children_entries(entries, slug, rest, *children);
  co_return multistatus_response(std::move(entries));
}

namespace {

std::string depth_of(const net::LoopbackRequest& request) {
  // The Depth value is used only when it is visible ASCII or tab; otherwise, or when it is absent,
  // depth "1" is assumed. Since only "0" stops the listing, "infinity" acts like "1".
  if (const std::string* d = find_header(request.headers, "depth"); d && visible_ascii_or_tab(*d)) return *d;
  return "1";
}

}  // namespace

std::optional<net::LoopbackResponse> propfind_at_once(const net::LoopbackRequest& request, const WebDavState& state) {
  // "/", "/Brivanta" and "/Brivanta/" all strip to no segments and are answered here without
  // Graph.
  if (!path_segments(stripped_request_path(request.target)).empty()) return std::nullopt;
  return propfind_root(state, depth_of(request));
}

boost::asio::awaitable<net::LoopbackResponse> handle_propfind(const net::LoopbackRequest& request, WebDavState& state) {
  if (auto root = propfind_at_once(request, state)) co_return std::move(*root);
  // The path is computed again; propfind_at_once returned none, so at least one segment exists and
  // segments[0] is valid.
  const std::vector<std::string> segments = path_segments(stripped_request_path(request.target));
  co_return co_await propfind_in_drive(state, segments[0], join(segments, 1), depth_of(request));
}

}  // namespace brivanta::webdav

/*
 * Sends the drive's Graph requests through the state's transfer lanes and parses Graph drive-item
 * JSON with a streaming SAX handler instead of building a document tree. GraphSax keeps a stack of
 * frames (list object, value array, item object), the known key just read, and a depth counter for
 * values it ignores. Each callback returns false at the first fault, which stops sax_parse. The
 * first message stored in error is what read_graph returns. Objects and arrays under unknown keys
 * are skipped whole, while for "folder" only its presence is read.
 */
#include "webdav/graph.h"

#include <nlohmann/json.hpp>

#include "support/json_record.h"
#include "support/json_text.h"
#include "webdav/state.h"

namespace brivanta::webdav {

namespace asio = boost::asio;
using Outcome = std::expected<net::HttpResponse, std::string>;

asio::awaitable<Outcome> graph_perform(const WebDavState& state, net::HttpRequest request) {
  auto outcome = state.transfers().async_perform(std::move(request));
  co_return co_await std::move(outcome);
}

namespace {

using nlohmann::json;

// SAX reader of a GraphList or a single GraphItem: stops at the first fault.
class GraphSax {
 public:
  // List expects {"value":[…]}; Item expects one object at the top level.
  enum class Mode { List, Item };
  explicit GraphSax(Mode mode) : mode_(mode) {}

  // error keeps only the first fault. complete becomes true once the outermost object closes.
  std::optional<std::string> error;
  bool complete = false;
  std::vector<GraphItem> items;

  // A value's description is only written out for an error: a listing of 500 items reads
  // thousands of values and fails on none of them.
  bool null() { return scalar(Scalar{Scalar::Null}); }
  bool boolean(bool v) { return scalar(Scalar{v ? Scalar::True : Scalar::False}); }
  // Non-negative integers land in Unsigned whichever callback delivers them. Negatives are kept
  // only for the message: -1 as a size fails with "invalid value: integer `-1`, expected u64".
  bool number_integer(json::number_integer_t v) {
    if (v >= 0) return scalar(Scalar{Scalar::Unsigned, {}, static_cast<uint64_t>(v)});
    return scalar(Scalar{Scalar::Negative, {}, 0, v});
  }
  bool number_unsigned(json::number_unsigned_t v) { return scalar(Scalar{Scalar::Unsigned, {}, v}); }
  // The raw text is kept so that the message shows the number as written.
  bool number_float(json::number_float_t, const std::string& raw) { return scalar(Scalar{Scalar::Float, raw}); }
  bool string(std::string& v) { return scalar(Scalar{Scalar::String, std::move(v)}); }
  bool binary(json::binary_t&) { return fail("invalid type: binary data"); }

  // While skipping, only the depth is counted. A top-level object opens the record, and in Item
  // mode the item starts at once. An object inside the value array is an item. Any other object is
  // the value of a field.
  bool start_object(std::size_t) {
    if (skip_ > 0) return ++skip_, true;
    if (stack_.empty()) {
      stack_.push_back(mode_ == Mode::List ? Frame::ListObject : Frame::ItemObject);
      if (mode_ == Mode::Item) begin_item();
      return true;
    }
    if (stack_.back() == Frame::ValueArray) {
      stack_.push_back(Frame::ItemObject);
      begin_item();
      return true;
    }
    return container_as_field("map");
  }

  bool start_array(std::size_t) {
    if (skip_ > 0) return ++skip_, true;
    // A top-level array fails in either mode, naming GraphList or GraphItem.
    if (stack_.empty()) return fail(wanted_record("sequence"));
    if (stack_.back() == Frame::ValueArray) return fail("invalid type: sequence, expected struct GraphItem");
    // Only the list object's "value" key may open an array.
    if (stack_.back() == Frame::ListObject && pending_ == Field::Value) {
      pending_ = Field::None;
      stack_.push_back(Frame::ValueArray);
      return true;
    }
    return container_as_field("sequence");
  }

  // In the list object every key clears pending_, and only "value" is tracked. In an item, the
  // known keys set bits in seen_fields_ (1 name, 2 lastModifiedDateTime, 4 size, 8 folder), and a
  // second occurrence of any of them fails. An unknown key leaves pending_ at None, so its value
  // is ignored.
  bool key(std::string& k) {
    if (skip_ > 0) return true;
    if (stack_.back() == Frame::ListObject) {
      pending_ = Field::None;
      if (k == "value") {
        if (seen_value_) return fail("duplicate field `value`");
        seen_value_ = true;
        pending_ = Field::Value;
      }
      return true;
    }
    pending_ = Field::None;
    int bit = 0;
    if (k == "name") {
      pending_ = Field::Name, bit = 1;
    } else if (k == "lastModifiedDateTime") {
      pending_ = Field::Modified, bit = 2;
    } else if (k == "size") {
      pending_ = Field::Size, bit = 4;
    } else if (k == "folder") {
      pending_ = Field::Folder, bit = 8;
    }
    if (bit) {
      if (seen_fields_ & bit) return fail("duplicate field `" + k + "`");
      seen_fields_ |= bit;
    }
    return true;
  }

  // An item is pushed only when it closes, and only if it has a name. In Item mode this also
  // empties the stack and marks the document complete.
  bool end_object() {
    if (skip_ > 0) return --skip_, true;
    const Frame f = stack_.back();
    stack_.pop_back();
    if (f == Frame::ItemObject) {
      if (!(seen_fields_ & 1)) return fail("missing field `name`");
      items.push_back(std::move(item_));
    } else if (f == Frame::ListObject) {
      if (!seen_value_) return fail("missing field `value`");
    }
    if (stack_.empty()) complete = true;
    return true;
  }

  bool end_array() {
    if (skip_ > 0) return --skip_, true;
    // Every other array is either refused or skipped, so the only array that ever closes here is
    // "value".
    stack_.pop_back();  // the "value" array
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (error) return false;
    // Because the parse is strict, a fault after the outermost object has closed means text
    // follows it.
    if (complete) return fail("trailing characters");
    return fail(json_record::parse_error_text(ex));
  }

 private:
  enum class Frame { ListObject, ValueArray, ItemObject };
  enum class Field { None, Value, Name, Modified, Size, Folder };
  struct Scalar {
    enum Kind { Null, True, False, String, Unsigned, Negative, Float } kind;
    std::string text;  // a string's value, a floating-point number's own text
    uint64_t number = 0;
    int64_t negative = 0;
    // In the words of the record reader's messages ("string \"abc\"", "integer `-1`").
    std::string description() const {
      switch (kind) {
        case Null:
          return "null";
        case True:
          return "boolean `true`";
        case False:
          return "boolean `false`";
        case String:
          return "string " + json_string_text(text);
        case Unsigned:
          return "integer `" + std::to_string(number) + "`";
        case Negative:
          return "integer `" + std::to_string(negative) + "`";
        case Float:
          return "floating point `" + text + "`";
      }
      return {};
    }
  };

  // Later faults never overwrite the first.
  bool fail(std::string reason) {
    if (!error) error = std::move(reason);
    return false;
  }

  std::string wanted_record(const std::string& found) const {
    return "invalid type: " + found + ", expected struct " + (mode_ == Mode::List ? "GraphList" : "GraphItem");
  }

  // The per-item state is reset so that a key seen in the previous item is not counted as a
  // duplicate.
  void begin_item() {
    item_ = GraphItem{};
    seen_fields_ = 0;
    pending_ = Field::None;
  }

  // An object or array as the value of the key just read.
  bool container_as_field(const char* description) {
    // An unknown key's container is skipped whole: skip_ starts at 1, and nested containers raise
    // it. For {"folder":{"childCount":3}}, folder becomes true and childCount is never read.
    const Field f = pending_;
    pending_ = Field::None;
    switch (f) {
      case Field::None:
        skip_ = 1;
        return true;
      case Field::Folder:
        item_.folder = true;
        skip_ = 1;
        return true;
      case Field::Value:
        return fail(std::string("invalid type: ") + description + ", expected a sequence");
      case Field::Size:
        return fail(std::string("invalid type: ") + description + ", expected u64");
      default:
        return fail(std::string("invalid type: ") + description + ", expected a string");
    }
  }

  // A scalar at the top level or directly in the value array fails, naming the record. A scalar in
  // the list object under a key other than "value", such as a next-link string, is ignored.
  bool scalar(Scalar s) {
    if (skip_ > 0) return true;
    if (stack_.empty()) return fail(wanted_record(s.description()));
    if (stack_.back() == Frame::ValueArray)
      return fail("invalid type: " + s.description() + ", expected struct GraphItem");
    const Field f = pending_;
    pending_ = Field::None;
    switch (f) {
      case Field::None:
        return true;
      case Field::Value:
        return fail("invalid type: " + s.description() + ", expected a sequence");
      case Field::Name:
        if (s.kind != Scalar::String) return fail("invalid type: " + s.description() + ", expected a string");
        item_.name = std::move(s.text);
        return true;
      case Field::Modified:
        // A null leaves the optional empty instead of failing.
        if (s.kind == Scalar::Null) return true;
        if (s.kind != Scalar::String) return fail("invalid type: " + s.description() + ", expected a string");
        item_.last_modified = std::move(s.text);
        return true;
      case Field::Size:
        if (s.kind == Scalar::Null) return true;
        if (s.kind == Scalar::Negative) return fail("invalid value: " + s.description() + ", expected u64");
        if (s.kind != Scalar::Unsigned) return fail("invalid type: " + s.description() + ", expected u64");
        item_.size = s.number;
        return true;
      case Field::Folder:
        // Any non-null scalar counts, so "folder": false still sets folder to true.
        item_.folder = s.kind != Scalar::Null;
        return true;
    }
    return true;
  }

  Mode mode_;
  std::vector<Frame> stack_;
  // This is the nesting depth of the value being skipped; 0 means values are being read.
  int skip_ = 0;
  Field pending_ = Field::None;
  bool seen_value_ = false;
  int seen_fields_ = 0;
  GraphItem item_;
};

std::expected<std::vector<GraphItem>, std::string> read_graph(std::string_view text, GraphSax::Mode mode) {
  GraphSax sax(mode);
  // The two flags request a strict parse (nothing may follow the value) and no comments. A handler
  // fault takes precedence over the generic message.
  const bool ok = json::sax_parse(text, &sax, json::input_format_t::json, true, false);
  if (sax.error) return std::unexpected(std::move(*sax.error));
  if (!ok || !sax.complete) return std::unexpected(std::string("malformed JSON"));
  return std::move(sax.items);
}

}  // namespace

std::expected<GraphItem, std::string> read_graph_item(std::string_view json_text) {
  auto items = read_graph(json_text, GraphSax::Mode::Item);
  if (!items) return std::unexpected(std::move(items.error()));
  // On success in Item mode exactly one item was pushed, because only the outer object creates
  // one, so front() is always present.
  return std::move(items->front());
}

std::expected<std::vector<GraphItem>, std::string> read_graph_list(std::string_view json_text) {
  // "value": [] yields an empty vector, not an error.
  return read_graph(json_text, GraphSax::Mode::List);
}

}  // namespace brivanta::webdav

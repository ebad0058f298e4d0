// The Office save-target round trip: the add-in's "/save-target" request waits while the
// "office-save" window asks the user for a library, folder and file name, and the interface
// answers through `office_save_result`.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_handle.h"
#include "platform/pointer.h"
#include "platform/window_host.h"
#include "support/json_text.h"

namespace brivanta::office {

inline constexpr std::string_view OFFICE_SAVE_WINDOW = "office-save";
inline constexpr std::string_view OFFICE_SAVE_REQUEST_EVENT = "office://save-request";
// How long a request waits for the user's answer before it replies "cancel".
inline constexpr std::chrono::milliseconds OFFICE_SAVE_WAIT{300'000};

// What the interface answered; absent texts are empty.
struct OfficeSaveAnswer {
  std::string action;
  std::string slug;
  std::string folder;
  std::string file_name;
};

// What the window's page is told of a waiting request: its id and the add-in's texts as read.
struct OfficeSaveRequest {
  uint64_t id = 0;
  std::string app;
  std::string file_name;
  std::string full_name;
};

// The payload of "office://save-request": id, app, fileName, fullName, in that order.
nlohmann::ordered_json office_save_request_payload(const OfficeSaveRequest& request);

// The requests that wait for an answer, by id. Each entry reaches the waiting request's one-shot
// channel, which belongs to the request alone, and keeps what the request asked, so that a page
// that starts listening after the event went out can still ask for it. A request that ends without an answer (expired,
// or cancelled because the add-in's connection went away) removes its entry, so a later answer
// for its id finds none. The lock is held only to insert, or to remove together with the
// non-blocking send.
class PendingOfficeSaves {
 public:
  class Slot;  // the sending half, shared with the waiting request
  void insert(OfficeSaveRequest request, std::weak_ptr<Slot> slot);
  // Removes the entry of `id` and hands it the answer; false when there was none or its
  // request has already given up.
  bool answer(uint64_t id, OfficeSaveAnswer answer);
  void remove(uint64_t id);
  bool contains(uint64_t id) const;
  std::size_t size() const;
  // The newest request that still waits for its answer, if any.
  std::optional<OfficeSaveRequest> newest() const;

 private:
  struct Entry {
    OfficeSaveRequest request;
    std::weak_ptr<Slot> slot;
  };
  mutable std::mutex mutex_;
  std::map<uint64_t, Entry> entries_;
};

// The save requests of one process: one value, made at start-up and handed to the endpoint and
// the commands.
struct OfficeSaves {
  PendingOfficeSaves PENDING_OFFICE_SAVES;
  // The next request's id: 1 for the first of a run, never reused.
  std::atomic<uint64_t> NEXT_OFFICE_SAVE_ID{1};
};

// The reply texts of "/save-target".
std::string save_target_reply(const std::optional<OfficeSaveAnswer>& answer);
inline constexpr std::string_view PASSTHROUGH_REPLY = R"({"action":"passthrough"})";

// Waits out `wait` (the program's timer is a steady timer) and ends early when its task is
// cancelled.
using SaveTimer = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds wait)>;

// The "/save-target" route: the body text of the request (already past the token check) and the
// application. Replies "passthrough" at once for an intercepted save of a document that names
// SharePoint; otherwise shows "office-save", emits "office://save-request" and waits up to
// `wait` for the answer, on `timer` when one is given. Cancelling the task (the server does when
// the add-in disconnects) ends the wait and removes the request's entry. The request waits in
// `saves`, which outlives the task.
boost::asio::awaitable<std::string> handle_save_target(std::string body, platform::AppHandle& app, OfficeSaves& saves,
                                                       std::chrono::milliseconds wait = OFFICE_SAVE_WAIT,
                                                       SaveTimer timer = {});

// The body of the command `office_save_result`: hands the answer to the waiting request of
// `id` in `saves`, if any, then hides "office-save". Never fails.
boost::asio::awaitable<void> office_save_result(platform::AppHandle& app, OfficeSaves& saves, uint64_t id,
                                                OfficeSaveAnswer answer);

// The body of the command `office_save_pending`: the newest request that still waits, as the
// event's payload, or null. The office-save page asks once its listener is in place: an event
// emitted before that (the page still loading when the add-in asked) reached no listener.
JsonText office_save_pending(const OfficeSaves& saves);

// The outer position that centres a window of `window` size on `monitor`: horizontally on its
// whole width, vertically within its height less a bottom strip of 48 logical pixels; a window
// larger than the space sits against the left or top edge.
platform::Point centred_position(const platform::MonitorInfo& monitor, platform::Size window);

// Places `window` on the monitor under the pointer; every failure leaves it where it was.
// User-interface thread.
void center_on_cursor_monitor(const platform::Pointer& pointer, platform::Window& window);

}  // namespace brivanta::office

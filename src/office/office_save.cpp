#include "office/office_save.h"

#include <nlohmann/json.hpp>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <variant>

#include "office/ipc_text.h"
#include "support/json_text.h"

namespace brivanta::office {

namespace asio = boost::asio;

class PendingOfficeSaves::Slot {
 public:
  explicit Slot(const asio::any_io_executor& ex) : channel(ex, 1) {}
  // Room for the one answer, so that sending never waits for the receiver.
  asio::experimental::concurrent_channel<void(boost::system::error_code, OfficeSaveAnswer)> channel;
};

nlohmann::ordered_json office_save_request_payload(const OfficeSaveRequest& request) {
  nlohmann::ordered_json payload;
  payload["id"] = request.id;
  payload["app"] = request.app;
  payload["fileName"] = request.file_name;
  payload["fullName"] = request.full_name;
  return payload;
}

void PendingOfficeSaves::insert(OfficeSaveRequest request, std::weak_ptr<Slot> slot) {
  std::lock_guard lock(mutex_);
  const uint64_t id = request.id;
  entries_[id] = Entry{std::move(request), std::move(slot)};
}

bool PendingOfficeSaves::answer(uint64_t id, OfficeSaveAnswer answer) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  auto slot = it->second.slot.lock();
  entries_.erase(it);
  return slot && slot->channel.try_send(boost::system::error_code{}, std::move(answer));
}

void PendingOfficeSaves::remove(uint64_t id) {
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

bool PendingOfficeSaves::contains(uint64_t id) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(id);
}

std::size_t PendingOfficeSaves::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::optional<OfficeSaveRequest> PendingOfficeSaves::newest() const {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    // An entry whose request has gone (its task dropped) waits for nothing any more.
    if (!it->second.slot.expired()) return it->second.request;
  }
  return std::nullopt;
}

JsonText office_save_pending(const OfficeSaves& saves) {
  const auto newest = saves.PENDING_OFFICE_SAVES.newest();
  return JsonText{newest ? json_text(office_save_request_payload(*newest)) : std::string("null")};
}

namespace {

// Runs `work` on the user-interface thread and resumes the task once it has run. Not a
// coroutine itself: the awaitable owns the work until it is awaited.
asio::awaitable<void> on_ui(platform::AppHandle& app, std::function<void()> work) {
  return asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&app, work = std::move(work)](auto handler) mutable {
        auto executor = asio::get_associated_executor(handler);
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        app.post_ui([shared, executor, work = std::move(work)]() mutable {
          try {
            work();
          } catch (...) {
            // A failing window operation is ignored like its result.
          }
          asio::post(executor, [shared]() mutable { std::move (*shared)(); });
        });
      },
      asio::use_awaitable);
}

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A whole number of pixels in the 32-bit range: rounded down, saturating, NaN as 0.
int64_t whole(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(
      std::clamp<double>(std::floor(v), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool contains(const platform::MonitorInfo& m, int64_t cx, int64_t cy) {
  return m.x <= cx && cx < int64_t{m.x} + m.width && m.y <= cy && cy < int64_t{m.y} + m.height;
}

asio::awaitable<void> steady_wait(std::chrono::milliseconds wait) {
  asio::steady_timer deadline(co_await asio::this_coro::executor, wait);
  co_await deadline.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace

std::string save_target_reply(const std::optional<OfficeSaveAnswer>& answer) {
  if (!answer || answer->action != "saveas") return R"({"action":"cancel"})";
  return json_text(nlohmann::ordered_json{
      {"action", "saveas"}, {"slug", answer->slug}, {"folder", answer->folder}, {"fileName", answer->file_name}});
}

platform::Point centred_position(const platform::MonitorInfo& m, platform::Size window) {
  const int64_t x = m.x;
  const int64_t y = m.y;
  const int64_t dw = int64_t{m.width} - int64_t{window.width};
  const int64_t max_x = x + std::max<int64_t>(dw, 0);
  // 48 at scale 1, 60 at 1.25, 72 at 1.5; halves away from zero, saturating, NaN as 0.
  const double scaled = std::round(48.0 * m.scale_factor);
  const int64_t reserve = std::isnan(scaled) ? 0 : whole(scaled);
  const int64_t usable = std::max<int64_t>(int64_t{m.height} - reserve, 0);
  const int64_t dh = usable - int64_t{window.height};
  const int64_t max_y = y + std::max<int64_t>(dh, 0);
  const int64_t left = std::clamp<int64_t>(x + dw / 2, x, max_x);
  const int64_t top = std::clamp<int64_t>(y + dh / 2, y, max_y);
  return platform::Point{static_cast<double>(saturate(left)), static_cast<double>(saturate(top))};
}

void center_on_cursor_monitor(const platform::Pointer& pointer, platform::Window& window) {
  const auto cursor = pointer.cursor_position();
  if (!cursor) return;
  const int64_t cx = whole(cursor->x);
  const int64_t cy = whole(cursor->y);
  // The desktop names the first monitor in its list that holds the point; where it answers a
  // fallback monitor for a point between monitors, the window stays where it is.
  const auto monitor = pointer.monitor_at(platform::Point{static_cast<double>(cx), static_cast<double>(cy)});
  if (!monitor || !contains(*monitor, cx, cy)) return;
  // The window has no frame, so its outer size is its inner size.
  const auto size = window.inner_size();
  if (!size) return;
  (void)window.set_position(centred_position(*monitor, *size));
}

asio::awaitable<std::string> handle_save_target(std::string body, platform::AppHandle& app, OfficeSaves& saves,
                                                std::chrono::milliseconds wait, SaveTimer timer) {
  using namespace asio::experimental::awaitable_operators;
  const RequestFields fields(body);
  // The whole raw text is searched, keys and escapes included.
  if (fields.get("source") != "button" && mentions_sharepoint(body)) co_return std::string(PASSTHROUGH_REPLY);

  OfficeSaveRequest request;
  request.file_name = fields.get("fileName");
  request.full_name = fields.get("fullName");
  request.app = fields.get("app");

  const uint64_t id = saves.NEXT_OFFICE_SAVE_ID.fetch_add(1);
  request.id = id;
  const auto executor = co_await asio::this_coro::executor;
  auto slot = std::make_shared<PendingOfficeSaves::Slot>(executor);
  // In the table before the event goes out, so that no answer can come for an unknown id.
  const auto payload = office_save_request_payload(request);
  PendingOfficeSaves& pending = saves.PENDING_OFFICE_SAVES;
  pending.insert(std::move(request), slot);
  // However the wait ends without an answer (time-out, or the task cancelled or thrown out of
  // when the add-in has gone away), the entry goes with it; an answer took it out already.
  struct Entry {
    PendingOfficeSaves& pending;
    uint64_t id;
    bool answered = false;
    ~Entry() {
      if (!answered) pending.remove(id);
    }
  } entry{pending, id};

  auto present = on_ui(app, [&app] {
    auto* window = app.window_host().find_window(OFFICE_SAVE_WINDOW);
    if (!window) return;
    try {
      center_on_cursor_monitor(app.pointer(), *window);
    } catch (...) {
      // The window shows where it stands: a failing window operation is ignored like its result.
    }
    (void)window->unminimize();
    (void)window->show();
    (void)window->focus();
  });
  co_await std::move(present);

  try {
    app.emit(OFFICE_SAVE_REQUEST_EVENT, "", payload);
  } catch (...) {
    // The request waits all the same; an answer may still come.
  }

  auto receive = slot->channel.async_receive(asio::as_tuple(asio::use_awaitable));
  auto expire = timer ? timer(wait) : steady_wait(wait);
  auto first_of = std::move(receive) || std::move(expire);
  auto outcome = co_await std::move(first_of);
  if (outcome.index() == 0) {
    auto& [ec, answer] = std::get<0>(outcome);
    if (!ec) {
      entry.answered = true;
      std::string reply = save_target_reply(std::move(answer));
      co_return reply;
    }
  }
  std::string reply = save_target_reply(std::nullopt);
  co_return reply;
}

asio::awaitable<void> office_save_result(platform::AppHandle& app, OfficeSaves& saves, uint64_t id,
                                         OfficeSaveAnswer answer) {
  (void)saves.PENDING_OFFICE_SAVES.answer(id, std::move(answer));
  auto hide = on_ui(app, [&app] {
    if (auto* window = app.window_host().find_window(OFFICE_SAVE_WINDOW)) (void)window->hide();
  });
  co_await std::move(hide);
}

}  // namespace brivanta::office

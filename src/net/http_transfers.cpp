#include "net/http_transfers.h"

#include <curl/curl.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "net/http_hop.h"

namespace brivanta::net {

namespace asio = boost::asio;
using Outcome = std::expected<HttpResponse, std::string>;

// The longest wait of a lane's poll while transfers run (curl's own timers end it sooner), and
// while none does: then only a command brings work, and curl_multi_wakeup ends the wait.
constexpr int BUSY_POLL_MS = 1000;
constexpr int IDLE_POLL_MS = 3'600'000;

class HttpTransfers::Transfer {
 public:
  Transfer(HttpRequest r, Handlers h, const HttpClientOptions& options, Lane* l)
      : request(std::move(r)), handlers(std::move(h)), hops(request, options), lane(l) {
    if (!handlers.on_body) return;
    hops.set_sink([this](std::string_view piece) {
      if (handlers.on_received && !received) {
        received = true;
        received_list->push_back(this);
      }
      switch (handlers.on_body(piece)) {
        case Take::Taken:
          return detail::BodyTake::Taken;
        case Take::Pause:
          return detail::BodyTake::Pause;
        case Take::Stop:
          break;
      }
      return detail::BodyTake::Stop;
    });
  }

  HttpRequest request;
  Handlers handlers;
  detail::Hops hops;  // refers to `request`
  Lane* lane;
  // Only on the lane's thread:
  CURL* easy = nullptr;  // the hop on the multi handle
  bool ended = false;
  bool received = false;  // body pieces since the lane last called on_received
  std::vector<Transfer*>* received_list = nullptr;
};

// One thread and its multi handle. Requests reach it through an inbox (start, resume, cancel)
// and a wake-up of the multi handle's poll; everything else happens on the thread.
class HttpTransfers::Lane {
 public:
  Lane(std::atomic<std::size_t>& running, std::atomic<std::size_t>& opened)
      : running_(running), opened_(opened), multi_(curl_multi_init()) {
    thread_ = std::thread([this] { run(); });
  }
  ~Lane() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
  }
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  enum class Op { Start, Resume, Cancel };
  void post(Op op, std::shared_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      inbox_.push_back({op, std::move(transfer)});
    }
    curl_multi_wakeup(multi_);
  }

 private:
  struct Command {
    Op op;
    std::shared_ptr<Transfer> transfer;
  };

  void run() {
    for (;;) {
      std::deque<Command> commands;
      bool stopping = false;
      {
        std::lock_guard lock(mutex_);
        commands.swap(inbox_);
        stopping = stopping_;
      }
      for (auto& c : commands) apply(c);
      if (stopping) break;
      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      // Every transfer that received bytes is still active here (ended ones leave below, and a
      // cancelled one is held by its command until the end of the turn).
      auto received = std::exchange(received_, {});
      for (Transfer* t : received) {
        t->received = false;
        if (!t->ended) t->handlers.on_received();
      }
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_, &queued)) {
        if (m->msg != CURLMSG_DONE) continue;
        auto found = active_.find(m->easy_handle);
        if (found == active_.end()) continue;
        auto transfer = found->second;
        const CURLcode rc = m->data.result;
        long connects = 0;
        curl_easy_getinfo(m->easy_handle, CURLINFO_NUM_CONNECTS, &connects);
        opened_ += static_cast<std::size_t>(connects);
        detach(*transfer);
        if (auto outcome = transfer->hops.end(rc)) {
          finish(transfer, std::move(*outcome));
        } else {
          begin_hop(transfer);  // a redirect
        }
      }
      // The turn is over: a transfer its command ended goes now, not when the lane next wakes
      // up (an idle lane may sleep for an hour, holding a cancelled download's buffers).
      commands.clear();
      curl_multi_poll(multi_, nullptr, 0, active_.empty() ? IDLE_POLL_MS : BUSY_POLL_MS, nullptr);
    }
    auto left = std::move(active_);
    for (auto& [easy, transfer] : left) {
      curl_multi_remove_handle(multi_, easy);
      transfer->easy = nullptr;
      finish(transfer, std::unexpected(std::string("stopped")));
    }
    std::deque<Command> late;
    {
      std::lock_guard lock(mutex_);
      late.swap(inbox_);
    }
    for (auto& c : late) {
      if (c.op == Op::Start) finish(c.transfer, std::unexpected(std::string("stopped")));
    }
  }

  void apply(Command& c) {
    Transfer& t = *c.transfer;
    if (t.ended) return;
    switch (c.op) {
      case Op::Start:
        begin_hop(c.transfer);
        break;
      case Op::Resume:
        if (t.easy) curl_easy_pause(t.easy, CURLPAUSE_CONT);
        break;
      case Op::Cancel:
        detach(t);
        finish(c.transfer, std::unexpected(std::string("cancelled")));
        break;
    }
  }

  void begin_hop(const std::shared_ptr<Transfer>& transfer) {
    transfer->received_list = &received_;
    auto easy = transfer->hops.begin();
    if (!easy) return finish(transfer, std::unexpected(std::move(easy.error())));
    if (curl_multi_add_handle(multi_, *easy) != CURLM_OK) {
      return finish(transfer, std::unexpected(std::string("failed to start the HTTP client")));
    }
    transfer->easy = *easy;
    active_.emplace(*easy, transfer);
  }

  void detach(Transfer& t) {
    if (!t.easy) return;
    curl_multi_remove_handle(multi_, t.easy);
    active_.erase(t.easy);
    t.easy = nullptr;
  }

  void finish(const std::shared_ptr<Transfer>& transfer, Outcome outcome) {
    if (transfer->ended) return;
    transfer->ended = true;
    --running_;
    if (transfer->handlers.on_done) transfer->handlers.on_done(std::move(outcome));
  }

  std::atomic<std::size_t>& running_;
  std::atomic<std::size_t>& opened_;
  CURLM* multi_;
  std::mutex mutex_;
  std::deque<Command> inbox_;
  bool stopping_ = false;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;
  std::vector<Transfer*> received_;  // on the lane's thread
  std::thread thread_;
};

HttpTransfers::HttpTransfers(HttpClientOptions options, unsigned lanes)
    : options_(std::move(options)), lane_count_(lanes == 0 ? 1 : lanes) {
  detail::curl_global_setup();
}

HttpTransfers::~HttpTransfers() {
  std::lock_guard lock(lanes_mutex_);
  lanes_.clear();
}

HttpTransfers::Lane& HttpTransfers::lane() {
  // The threads start with the first transfer, not with the program.
  std::lock_guard lock(lanes_mutex_);
  if (lanes_.empty()) {
    for (unsigned i = 0; i < lane_count_; ++i) lanes_.push_back(std::make_unique<Lane>(running_, opened_));
  }
  return *lanes_[next_lane_++ % lanes_.size()];
}

std::shared_ptr<HttpTransfers::Transfer> HttpTransfers::start(HttpRequest request, Handlers handlers) {
  Lane& l = lane();
  auto transfer = std::make_shared<Transfer>(std::move(request), std::move(handlers), options_, &l);
  ++running_;
  l.post(Lane::Op::Start, transfer);
  return transfer;
}

void HttpTransfers::resume(const std::shared_ptr<Transfer>& transfer) {
  transfer->lane->post(Lane::Op::Resume, transfer);
}

void HttpTransfers::cancel(const std::shared_ptr<Transfer>& transfer) {
  transfer->lane->post(Lane::Op::Cancel, transfer);
}

asio::awaitable<Outcome> HttpTransfers::async_perform(HttpRequest request) {
  // Named before it is awaited (g++ 12 mishandles temporaries inside a co_await expression).
  auto outcome = asio::async_initiate<const asio::use_awaitable_t<>, void(Outcome)>(
      [this](auto handler, HttpRequest to_send) {
        // The guard keeps the task's io_context running until the answer is back, and travels
        // with the answer: it is released on the io_context's own thread.
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        using Slot = std::pair<decltype(handler), decltype(work)>;
        auto slot = std::make_shared<Slot>(std::move(handler), std::move(work));
        Handlers handlers;
        handlers.on_done = [slot](Outcome o) {
          // The lane's own work until its post has returned: the post wakes the io_context's
          // thread after handing the answer over, and meanwhile that thread can take the answer
          // and release the guard above. Without this, the io_context could run out of work and
          // be destroyed while the post is still inside it.
          const auto posting = slot->second;
          asio::post(posting.get_executor(), [slot, o = std::move(o)]() mutable {
            slot->second.reset();
            std::move(slot->first)(std::move(o));
          });
        };
        start(std::move(to_send), std::move(handlers));
      },
      asio::use_awaitable, std::move(request));
  co_return co_await std::move(outcome);
}

}  // namespace brivanta::net

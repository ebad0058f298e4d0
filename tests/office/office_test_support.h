// Shared pieces of the Office integration tests: running a task to its end, waiting for a
// condition, a save request's timer on the test's clock, and a WebDAV state pointed at the
// fake services.
#pragma once
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fakes/fake_services.h"
#include "office/office_save.h"
#include "support/manual_clock.h"
#include "support/runtime.h"
#include "webdav/state.h"

namespace brivanta::office::testing {

namespace asio = boost::asio;

// Financeiro/Documentos of the fake's default tenant.
inline const std::string DOCS_DRIVE = "b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT";

// Runs `task` on the run time and waits for its result.
template <class T>
T run_task(Runtime& runtime, asio::awaitable<T> task) {
  return asio::co_spawn(runtime.executor(), std::move(task), asio::use_future).get();
}
inline void run_task(Runtime& runtime, asio::awaitable<void> task) {
  asio::co_spawn(runtime.executor(), std::move(task), asio::use_future).get();
}

// Waits until `clock` has passed `wait`, looking at it every few milliseconds; a cancelled task
// ends the wait at once.
inline asio::awaitable<void> wait_on(brivanta::testing::ManualClock& clock, std::chrono::milliseconds wait) {
  const auto deadline = clock.now() + wait;
  asio::steady_timer tick(co_await asio::this_coro::executor);
  while (clock.now() < deadline) {
    tick.expires_after(std::chrono::milliseconds(2));
    auto [ec] = co_await tick.async_wait(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
  }
}
inline SaveTimer timer_on(brivanta::testing::ManualClock& clock) {
  return [&clock](std::chrono::milliseconds wait) { return wait_on(clock, wait); };
}

// A state whose Graph is the fake services, with the library "documentos" and no token yet.
inline std::unique_ptr<webdav::WebDavState> fake_graph_state(fakes::FakeServices& fake) {
  webdav::WebDavSettings s;
  s.graph_base = fake.graph_root();
  s.http = webdav::webdav_http_options();
  s.http.http_allowed_origins = {fake.api_base(), fake.alt_base()};
  s.log_line = [](const std::string&) {};
  auto state = std::make_unique<webdav::WebDavState>(std::move(s));
  state->set_drives({{"documentos", "Documentos", DOCS_DRIVE}});
  return state;
}

}  // namespace brivanta::office::testing

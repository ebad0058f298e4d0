// The program's process-wide state: one of each, made once by the composition root at start-up
// and handed to every user (the commands through their context, the servers through their
// settings). Tests make their own.
#pragma once
#include <memory>

#include "auth/pending_logins.h"
#include "office/office_save.h"
#include "shell/events.h"
#include "shell/facility_routes.h"
#include "transfers/page_paths.h"
#include "webdav/state.h"

namespace brivanta::shell {

struct ProcessState {
  webdav::WebDavState WEBDAV_STATE;
  // The sign-in attempts that are running, by the window that started each.
  auth::PendingLogins pending_logins;
  // What the page may reach on disk: fed by the window events, the clipboard, the save dialog
  // and the drag cache.
  transfers::PagePaths page_paths;
  // The events each page listens for: fed by the "event.listening" facility, read by the emit.
  EventListeners event_listeners;
  // The page's further shell facilities, registered once at start-up.
  FacilityRoutes facility_routes;
  // The Office add-in's save requests waiting for the page's answer, and their ids.
  office::OfficeSaves office_saves;
};
using ProcessStatePtr = std::shared_ptr<ProcessState>;

}  // namespace brivanta::shell

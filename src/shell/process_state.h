// The program's process-wide state: one of each, made once by the composition root at start-up
// and handed to every user (the commands through their context, the servers through their
// settings). Tests make their own.
#pragma once
#include <memory>

#include "webdav/state.h"

namespace brivanta::shell {

struct ProcessState {
  webdav::WebDavState WEBDAV_STATE;
};
using ProcessStatePtr = std::shared_ptr<ProcessState>;

}  // namespace brivanta::shell

// What the command bodies reach outside the program: the sign-in's endpoints, stores and
// browser, the drive's mounter, the transfers' and uploads' Graph settings and the drag, and the
// process's state (shell/process_state.h) that the commands read and change. The
// program builds one value at start (default_command_services()) and the dispatcher hands it to
// every call through its context; tests build their own.
#pragma once
#include <memory>

#include "auth/sign_in.h"
#include "platform/drag_out.h"
#include "shell/process_state.h"
#include "transfers/transfer_services.h"
#include "transfers/upload.h"
#include "webdav/mount.h"

namespace brivanta::shell {

struct CommandServices {
  auth::AuthServicesPtr auth;                          // never null
  std::shared_ptr<const webdav::DriveServices> drive;  // never null
  transfers::TransferServices transfers;
  transfers::UploadServices uploads;
  platform::DragOut* drag_out = nullptr;  // the system's drag when null
  ProcessStatePtr state;                  // never null: the state the commands read and change
};

// The program's services over `state` (a state of their own unless one is given).
CommandServices default_command_services(ProcessStatePtr state = std::make_shared<ProcessState>());

}  // namespace brivanta::shell

#include "shell/command_services.h"

namespace brivanta::shell {

CommandServices default_command_services(ProcessStatePtr state) {
  CommandServices s;
  s.state = std::move(state);
  s.auth = auth::with_auth_defaults();
  s.drive = std::make_shared<const webdav::DriveServices>();  // the system's mounter
  s.transfers = transfers::default_transfer_services();
  s.uploads = transfers::default_upload_services();
  return s;
}

}  // namespace brivanta::shell

#include "shell/command_services.h"

namespace brivanta::shell {

CommandServices default_command_services() {
  CommandServices s;
  s.auth = auth::with_auth_defaults();
  s.drive = webdav::drive_services();
  s.transfers = transfers::default_transfer_services();
  s.uploads = transfers::default_upload_services();
  return s;
}

}  // namespace brivanta::shell

#include "webdav/state.h"

namespace brivanta::webdav {

WebDavState WEBDAV_STATE;

}  // namespace brivanta::webdav

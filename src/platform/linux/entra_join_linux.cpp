#include "platform/entra_join.h"

namespace brivanta::platform {
namespace {

class NoEntraJoin final : public EntraJoinProbe {
 public:
  EntraJoin join() const override { return EntraJoin::None; }
};

}  // namespace

const EntraJoinProbe& system_entra_join() {
  static const NoEntraJoin probe;
  return probe;
}

}  // namespace brivanta::platform

#include "platform/windows_model/com_support.h"

namespace brivanta::platform::windows_model::com {
namespace {

thread_local std::string ERROR_INFO;

class WeakReference final : public IWeakReference {
 public:
  explicit WeakReference(std::shared_ptr<detail::Lifetime> life) : life_(std::move(life)) {}

  HRESULT QueryInterface(const Guid* iid, void** out) override {
    if (!iid || !out) return E_POINTER;
    *out = nullptr;
    if (*iid != IUnknown::IID && *iid != IWeakReference::IID) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IWeakReference*>(this);
    return S_OK;
  }
  uint32_t AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    const uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) std::unique_ptr<WeakReference> last(this);
    return left;
  }

  HRESULT Resolve(const Guid* iid, void** out) override {
    if (!iid || !out) return E_POINTER;
    *out = nullptr;
    // A reference is taken only while the object still has one: a count that reached 0 stays 0.
    uint32_t n = life_->strong.load(std::memory_order_relaxed);
    while (n != 0 && !life_->strong.compare_exchange_weak(n, n + 1, std::memory_order_acquire)) {
    }
    if (n == 0) return S_OK;
    IUnknown* object = life_->object;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }

 private:
  std::shared_ptr<detail::Lifetime> life_;
  std::atomic<uint32_t> count_{1};
};

}  // namespace

void set_error_info(std::string description) {
  ERROR_INFO = std::move(description);
}

namespace detail {

HRESULT make_weak_reference(std::shared_ptr<Lifetime> life, IWeakReference** out) {
  if (!out) return E_POINTER;
  *out = std::make_unique<WeakReference>(std::move(life)).release();
  return S_OK;
}

}  // namespace detail

}  // namespace brivanta::platform::windows_model::com

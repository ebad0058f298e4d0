// A small COM-like object model for the drag-out objects: reference-counted interfaces with
// QueryInterface, result codes with the Windows values, and a base that gives every object the
// interfaces every object of this layer answers (IInspectable, IAgileObject and weak
// references). Portable: nothing here talks to a system.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace brivanta::platform::windows_model::com {

using HRESULT = int32_t;
constexpr HRESULT hresult(uint32_t bits) {
  return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  bool operator==(const Guid&) const = default;
};

// The thread's error information: the description that goes with the last failing code.
void set_error_info(std::string description);

struct IUnknown {
  static constexpr Guid IID{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT QueryInterface(const Guid* iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

enum class TrustLevel : int32_t { BaseTrust = 0, PartialTrust = 1, FullTrust = 2 };

struct IInspectable : IUnknown {
  static constexpr Guid IID{0xAF86E2E0, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
  virtual HRESULT GetIids(uint32_t* count, Guid** iids) = 0;
  virtual HRESULT GetRuntimeClassName(std::u16string* class_name) = 0;
  virtual HRESULT GetTrustLevel(TrustLevel* level) = 0;

 protected:
  ~IInspectable() = default;
};

// A marker: the object may be called from any thread.
struct IAgileObject : IUnknown {
  static constexpr Guid IID{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

 protected:
  ~IAgileObject() = default;
};

struct IWeakReference : IUnknown {
  static constexpr Guid IID{0x00000037, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  // The object's interface `iid` while it lives (S_OK and a null result once it is gone).
  virtual HRESULT Resolve(const Guid* iid, void** out) = 0;

 protected:
  ~IWeakReference() = default;
};

struct IWeakReferenceSource : IUnknown {
  static constexpr Guid IID{0x00000038, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT GetWeakReference(IWeakReference** out) = 0;

 protected:
  ~IWeakReferenceSource() = default;
};

// Holds one reference: AddRef on copy, Release at the end.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }

  // Takes over a reference the caller owns (a creation reference, an out parameter).
  static ComPtr adopt(T* p) {
    ComPtr out;
    out.p_ = p;
    return out;
  }
  // For out parameters: drops the current reference and hands out the slot.
  T** put() {
    *this = nullptr;
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

namespace detail {

// The strong count of an object, shared with its weak references, which outlive it.
struct Lifetime {
  std::atomic<uint32_t> strong{1};
  IUnknown* object = nullptr;  // valid while strong > 0
};

HRESULT make_weak_reference(std::shared_ptr<Lifetime> life, IWeakReference** out);

}  // namespace detail

// The base of every object: an atomic reference count that starts at 1 (the creator's), freed
// by the Release that reaches 0; QueryInterface for IUnknown, each of `Interfaces` and the
// layer's common interfaces.
template <class Derived, class First, class... More>
class ComObject : public First, public More..., public IInspectable, public IAgileObject, public IWeakReferenceSource {
 public:
  HRESULT QueryInterface(const Guid* iid, void** out) override {
    if (!iid || !out) return E_POINTER;
    *out = nullptr;
    void* found = nullptr;
    auto offer = [&](const Guid& id, void* pointer) {
      if (!found && *iid == id) found = pointer;
    };
    offer(IUnknown::IID, unknown());
    offer(First::IID, static_cast<First*>(this));
    (offer(More::IID, static_cast<More*>(this)), ...);
    offer(IInspectable::IID, static_cast<IInspectable*>(this));
    offer(IAgileObject::IID, static_cast<IAgileObject*>(this));
    offer(IWeakReferenceSource::IID, static_cast<IWeakReferenceSource*>(this));
    if (!found) return E_NOINTERFACE;
    AddRef();
    *out = found;
    return S_OK;
  }
  uint32_t AddRef() override { return life_->strong.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    const uint32_t left = life_->strong.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) std::unique_ptr<Derived> last(static_cast<Derived*>(this));
    return left;
  }

  HRESULT GetIids(uint32_t* count, Guid** iids) override {
    if (count) *count = 0;
    if (iids) *iids = nullptr;
    return S_OK;
  }
  HRESULT GetRuntimeClassName(std::u16string* class_name) override {
    if (class_name) class_name->clear();
    return S_OK;
  }
  HRESULT GetTrustLevel(TrustLevel* level) override {
    if (level) *level = TrustLevel::BaseTrust;
    return S_OK;
  }
  HRESULT GetWeakReference(IWeakReference** out) override { return detail::make_weak_reference(life_, out); }

  IUnknown* unknown() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

 protected:
  // Virtual, as in every class with virtual functions whose destructor others reach (Derived is
  // a friend); Release deletes the object as Derived.
  virtual ~ComObject() = default;

 private:
  // Only the class that names itself as Derived derives from it.
  friend Derived;
  ComObject() : life_(std::make_shared<detail::Lifetime>()) { life_->object = unknown(); }

  std::shared_ptr<detail::Lifetime> life_;
};

// A new object holding its creation reference.
template <class T, class... Args>
ComPtr<T> make_object(Args&&... args) {
  return ComPtr<T>::adopt(std::make_unique<T>(std::forward<Args>(args)...).release());
}

}  // namespace brivanta::platform::windows_model::com

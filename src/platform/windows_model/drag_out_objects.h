// The objects a Windows drag-out hands to the system's drag loop: a drop source that decides
// when the drag ends, a data object that offers the dragged files as one CF_HDROP file list,
// and the enumerator of that one format. A portable model over the COM-like types of
// com_support.h, built and tested here; the Linux drag (platform/drag_out.h) takes the files
// as they are and never goes through it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/windows_model/com_support.h"

namespace brivanta::platform::windows_model::com {

inline constexpr HRESULT DV_E_FORMATETC = hresult(0x80040064);
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

inline constexpr uint16_t CF_HDROP = 15;
inline constexpr uint32_t DVASPECT_CONTENT = 1;
inline constexpr uint32_t TYMED_HGLOBAL = 1;
inline constexpr uint32_t TYMED_ISTREAM = 4;
inline constexpr uint32_t DATADIR_GET = 1;
inline constexpr uint32_t DATADIR_SET = 2;
inline constexpr uint32_t MK_LBUTTON = 0x0001;
inline constexpr uint32_t DROPEFFECT_COPY = 1;

struct DvTargetDevice;  // never examined

struct FormatEtc {
  uint16_t cfFormat = 0;
  DvTargetDevice* ptd = nullptr;
  uint32_t dwAspect = 0;
  int32_t lindex = 0;
  uint32_t tymed = 0;
  bool operator==(const FormatEtc&) const = default;
};

// The one format offered: {CF_HDROP, no device, DVASPECT_CONTENT, lindex −1, TYMED_HGLOBAL}.
inline constexpr FormatEtc HDROP_FORMAT{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

// A movable block of memory handed to a drop target, which owns it from then on.
class GlobalMemory {
 public:
  // A block of `size` bytes, not zero-filled; E_OUTOFMEMORY when it cannot be had.
  static std::expected<GlobalMemory, HRESULT> alloc(std::size_t size);
  std::span<std::byte> lock() { return {bytes_.get(), size_}; }
  std::span<const std::byte> lock() const { return {bytes_.get(), size_}; }
  std::size_t size() const { return size_; }

 private:
  GlobalMemory(std::unique_ptr<std::byte[]> bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}
  std::unique_ptr<std::byte[]> bytes_;
  std::size_t size_ = 0;
};

struct StgMedium {
  uint32_t tymed = 0;
  std::optional<GlobalMemory> hGlobal;
  IUnknown* pUnkForRelease = nullptr;
};

struct IDropSource : IUnknown {
  static constexpr Guid IID{0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT QueryContinueDrag(bool fEscapePressed, uint32_t grfKeyState) = 0;
  virtual HRESULT GiveFeedback(uint32_t dwEffect) = 0;

 protected:
  ~IDropSource() = default;
};

struct IEnumFORMATETC : IUnknown {
  static constexpr Guid IID{0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT Next(uint32_t celt, FormatEtc* rgelt, uint32_t* pceltFetched) = 0;
  virtual HRESULT Skip(uint32_t celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** ppenum) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

struct IDataObject : IUnknown {
  static constexpr Guid IID{0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT GetData(const FormatEtc* pformatetcIn, StgMedium* pmedium) = 0;
  virtual HRESULT GetDataHere(const FormatEtc* pformatetc, StgMedium* pmedium) = 0;
  virtual HRESULT QueryGetData(const FormatEtc* pformatetc) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FormatEtc* pformatectIn, FormatEtc* pformatetcOut) = 0;
  virtual HRESULT SetData(const FormatEtc* pformatetc, StgMedium* pmedium, bool fRelease) = 0;
  virtual HRESULT EnumFormatEtc(uint32_t dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
  virtual HRESULT DAdvise(const FormatEtc* pformatetc, uint32_t advf, IUnknown* pAdvSink, uint32_t* pdwConnection) = 0;
  virtual HRESULT DUnadvise(uint32_t dwConnection) = 0;
  virtual HRESULT EnumDAdvise(IUnknown** ppenumAdvise) = 0;

 protected:
  ~IDataObject() = default;
};

// The file list of a drop: a 20-byte DROPFILES header (list at 20, point 0,0, not client
// area, wide names) and each path's UTF-16LE units with a 0 unit, one more 0 unit at the end.
// E_INVALIDARG for no format, DV_E_FORMATETC unless cfFormat is CF_HDROP with the
// TYMED_HGLOBAL bit, E_OUTOFMEMORY (described in the thread's error information).
std::expected<StgMedium, HRESULT> build_hdrop_medium(std::span<const std::string> paths, const FormatEtc* format);

// The paths a CF_HDROP block lists, as a drop target reads them (UTF-8); none when the block is
// not a well-formed wide file list.
std::optional<std::vector<std::string>> hdrop_paths(std::span<const std::byte> block);

class DragDropSource final : public ComObject<DragDropSource, IDropSource> {
 public:
  HRESULT QueryContinueDrag(bool fEscapePressed, uint32_t grfKeyState) override;
  HRESULT GiveFeedback(uint32_t dwEffect) override;
};

class HdropDataObject final : public ComObject<HdropDataObject, IDataObject> {
 public:
  explicit HdropDataObject(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  const std::vector<std::string>& paths() const { return paths_; }

  HRESULT GetData(const FormatEtc* pformatetcIn, StgMedium* pmedium) override;
  HRESULT GetDataHere(const FormatEtc* pformatetc, StgMedium* pmedium) override;
  HRESULT QueryGetData(const FormatEtc* pformatetc) override;
  HRESULT GetCanonicalFormatEtc(const FormatEtc* pformatectIn, FormatEtc* pformatetcOut) override;
  HRESULT SetData(const FormatEtc* pformatetc, StgMedium* pmedium, bool fRelease) override;
  HRESULT EnumFormatEtc(uint32_t dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
  HRESULT DAdvise(const FormatEtc* pformatetc, uint32_t advf, IUnknown* pAdvSink, uint32_t* pdwConnection) override;
  HRESULT DUnadvise(uint32_t dwConnection) override;
  HRESULT EnumDAdvise(IUnknown** ppenumAdvise) override;

 private:
  const std::vector<std::string> paths_;
};

class HdropFormatEnumerator final : public ComObject<HdropFormatEnumerator, IEnumFORMATETC> {
 public:
  explicit HdropFormatEnumerator(bool consumed = false) : consumed_(consumed) {}

  HRESULT Next(uint32_t celt, FormatEtc* rgelt, uint32_t* pceltFetched) override;
  HRESULT Skip(uint32_t celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** ppenum) override;

 private:
  const FormatEtc format_ = HDROP_FORMAT;
  std::atomic<bool> consumed_;
};

}  // namespace brivanta::platform::windows_model::com

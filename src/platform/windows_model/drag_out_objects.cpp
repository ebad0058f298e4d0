#include "platform/windows_model/drag_out_objects.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "support/text.h"

namespace brivanta::platform::windows_model::com {
namespace {

constexpr std::size_t DROPFILES_SIZE = 20;

// UTF-8 to UTF-16 code units; an ill-formed sequence gives U+FFFD.
void append_utf16(std::u16string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char ch = decode_utf8_at(s, i);
    i += ch.length;
    uint32_t cp = ch.code_point;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void put_u32(std::byte* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

uint32_t get_u32(std::span<const std::byte> b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

bool offers_hdrop(const FormatEtc& f) {
  return f.cfFormat == CF_HDROP && (f.tymed & TYMED_HGLOBAL) != 0;
}

}  // namespace

std::expected<GlobalMemory, HRESULT> GlobalMemory::alloc(std::size_t size) {
  try {
    return GlobalMemory(std::make_unique_for_overwrite<std::byte[]>(size), size);
  } catch (const std::bad_alloc&) {
    return std::unexpected(E_OUTOFMEMORY);
  }
}

std::expected<StgMedium, HRESULT> build_hdrop_medium(std::span<const std::string> paths, const FormatEtc* format) {
  if (!format) return std::unexpected(E_INVALIDARG);
  if (!offers_hdrop(*format)) return std::unexpected(DV_E_FORMATETC);

  std::u16string units;
  for (const auto& p : paths) {
    append_utf16(units, p);
    units.push_back(u'\0');
  }
  units.push_back(u'\0');

  auto block = GlobalMemory::alloc(DROPFILES_SIZE + 2 * units.size());
  if (!block) {
    set_error_info("Falha ao alocar memória para drag: " + std::generic_category().message(ENOMEM));
    return std::unexpected(block.error());
  }
  std::span<std::byte> bytes = block->lock();
  put_u32(bytes.data() + 0, DROPFILES_SIZE);  // pFiles
  put_u32(bytes.data() + 4, 0);               // pt.x
  put_u32(bytes.data() + 8, 0);               // pt.y
  put_u32(bytes.data() + 12, 0);              // fNC
  put_u32(bytes.data() + 16, 1);              // fWide
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[DROPFILES_SIZE + 2 * i] = static_cast<std::byte>(units[i] & 0xFF);
    bytes[DROPFILES_SIZE + 2 * i + 1] = static_cast<std::byte>(units[i] >> 8);
  }
  StgMedium medium;
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = std::move(*block);
  return medium;
}

std::optional<std::vector<std::string>> hdrop_paths(std::span<const std::byte> block) {
  if (block.size() < DROPFILES_SIZE) return std::nullopt;
  const uint32_t offset = get_u32(block, 0);
  if (get_u32(block, 16) == 0 || offset < DROPFILES_SIZE || offset > block.size()) return std::nullopt;
  std::vector<std::string> out;
  std::string current;
  std::size_t at = offset;
  auto unit_at = [&](std::size_t k) {
    return static_cast<uint32_t>(block[k]) | (static_cast<uint32_t>(block[k + 1]) << 8);
  };
  while (at + 2 <= block.size()) {
    uint32_t u = unit_at(at);
    at += 2;
    if (u == 0) {
      if (current.empty()) return out;  // the list's closing 0 unit
      out.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && at + 2 <= block.size()) {
      const uint32_t low = unit_at(at);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        at += 2;
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      } else {
        u = 0xFFFD;
      }
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    append_utf8(current, u);
  }
  return std::nullopt;  // no closing 0 unit
}

// ---- DragDropSource ----

HRESULT DragDropSource::QueryContinueDrag(bool fEscapePressed, uint32_t grfKeyState) {
  if (fEscapePressed) return DRAGDROP_S_CANCEL;
  if ((grfKeyState & MK_LBUTTON) != 0) return S_OK;
  return DRAGDROP_S_DROP;
}

HRESULT DragDropSource::GiveFeedback(uint32_t) {
  return DRAGDROP_S_USEDEFAULTCURSORS;
}

// ---- HdropDataObject ----

HRESULT HdropDataObject::GetData(const FormatEtc* pformatetcIn, StgMedium* pmedium) {
  if (!pmedium) return E_POINTER;
  auto medium = build_hdrop_medium(paths_, pformatetcIn);
  if (!medium) return medium.error();
  *pmedium = std::move(*medium);
  return S_OK;
}

HRESULT HdropDataObject::GetDataHere(const FormatEtc*, StgMedium*) {
  return E_NOTIMPL;
}

HRESULT HdropDataObject::QueryGetData(const FormatEtc* pformatetc) {
  if (!pformatetc) return E_INVALIDARG;
  return offers_hdrop(*pformatetc) ? S_OK : DV_E_FORMATETC;
}

HRESULT HdropDataObject::GetCanonicalFormatEtc(const FormatEtc*, FormatEtc* pformatetcOut) {
  if (pformatetcOut) *pformatetcOut = FormatEtc{0, nullptr, 0, 0, 0};
  return E_NOTIMPL;
}

HRESULT HdropDataObject::SetData(const FormatEtc*, StgMedium*, bool) {
  return E_NOTIMPL;
}

HRESULT HdropDataObject::EnumFormatEtc(uint32_t dwDirection, IEnumFORMATETC** ppenumFormatEtc) {
  if (dwDirection != DATADIR_GET) return E_NOTIMPL;
  if (!ppenumFormatEtc) return E_POINTER;
  *ppenumFormatEtc = make_object<HdropFormatEnumerator>().detach();
  return S_OK;
}

HRESULT HdropDataObject::DAdvise(const FormatEtc*, uint32_t, IUnknown*, uint32_t*) {
  return E_NOTIMPL;
}
HRESULT HdropDataObject::DUnadvise(uint32_t) {
  return E_NOTIMPL;
}
HRESULT HdropDataObject::EnumDAdvise(IUnknown**) {
  return E_NOTIMPL;
}

// ---- HdropFormatEnumerator ----

HRESULT HdropFormatEnumerator::Next(uint32_t celt, FormatEtc* rgelt, uint32_t* pceltFetched) {
  if (pceltFetched) *pceltFetched = 0;
  if (celt == 0 || !rgelt) return S_OK;
  if (consumed_.exchange(true)) return S_FALSE;
  rgelt[0] = format_;
  if (pceltFetched) *pceltFetched = 1;
  return celt == 1 ? S_OK : S_FALSE;
}

HRESULT HdropFormatEnumerator::Skip(uint32_t celt) {
  if (celt == 0) return S_OK;
  const bool was_consumed = consumed_.exchange(true);
  return (!was_consumed && celt == 1) ? S_OK : S_FALSE;
}

HRESULT HdropFormatEnumerator::Reset() {
  consumed_.store(false);
  return S_OK;
}

HRESULT HdropFormatEnumerator::Clone(IEnumFORMATETC** ppenum) {
  if (!ppenum) return E_POINTER;
  *ppenum = make_object<HdropFormatEnumerator>(consumed_.load()).detach();
  return S_OK;
}

}  // namespace brivanta::platform::windows_model::com

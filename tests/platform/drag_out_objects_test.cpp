#include "platform/windows_model/drag_out_objects.h"

#include <gtest/gtest.h>

#include <thread>

namespace brivanta::platform::windows_model::com {
namespace {

uint16_t unit_at(const GlobalMemory& m, std::size_t at) {
  auto b = m.lock();
  return static_cast<uint16_t>(static_cast<unsigned>(b[at]) | (static_cast<unsigned>(b[at + 1]) << 8));
}
uint32_t u32_at(const GlobalMemory& m, std::size_t at) {
  auto b = m.lock();
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// Whether the object behind `weak` still lives.
bool alive(IWeakReference* weak) {
  void* out = nullptr;
  EXPECT_EQ(weak->Resolve(&IUnknown::IID, &out), S_OK);
  if (!out) return false;
  static_cast<IUnknown*>(out)->Release();
  return true;
}

TEST(DragDropSourceTest, QueryContinueDragLooksAtEscapeAndTheLeftButtonOnly) {
  auto source = make_object<DragDropSource>();
  struct Case {
    bool escape;
    uint32_t keys;
    HRESULT expected;
  };
  const Case cases[] = {
      {false, MK_LBUTTON, S_OK},
      {false, MK_LBUTTON | 0x0004 | 0x0008, S_OK},  // with Shift and Ctrl
      {false, 0, DRAGDROP_S_DROP},                  // released
      {false, 0x0002, DRAGDROP_S_DROP},             // right button alone
      {false, 0x0010 | 0x0020, DRAGDROP_S_DROP},    // middle button and Alt
      {true, MK_LBUTTON, DRAGDROP_S_CANCEL},
      {true, 0, DRAGDROP_S_CANCEL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.expected) << c.escape << " " << c.keys;
  }
  for (uint32_t effect : {0u, 1u, 2u, 7u}) EXPECT_EQ(source->GiveFeedback(effect), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST(HdropDataObjectTest, FileListLayout) {
  // 10 and 12 UTF-16 units: n = 11 + 13 + 1 = 25, 20 + 50 = 70 bytes.
  const std::vector<std::string> paths = {"C:\\a\\b.txt", "/tmp/ção.pdf", "/x/\xF0\x9F\x98\x80"};
  auto medium = build_hdrop_medium(std::span(paths).first(2), &HDROP_FORMAT);
  ASSERT_TRUE(medium);
  EXPECT_EQ(medium->tymed, TYMED_HGLOBAL);
  EXPECT_EQ(medium->pUnkForRelease, nullptr);
  const GlobalMemory& block = *medium->hGlobal;
  ASSERT_EQ(block.size(), 70u);
  EXPECT_EQ(u32_at(block, 0), 20u);  // pFiles
  EXPECT_EQ(u32_at(block, 4), 0u);   // pt
  EXPECT_EQ(u32_at(block, 8), 0u);
  EXPECT_EQ(u32_at(block, 12), 0u);  // fNC
  EXPECT_EQ(u32_at(block, 16), 1u);  // fWide
  EXPECT_EQ(unit_at(block, 20), u'C');
  EXPECT_EQ(unit_at(block, 20 + 2 * 2), u'\\');  // separators as given
  EXPECT_EQ(unit_at(block, 20 + 2 * 10), 0u);    // after the first path
  EXPECT_EQ(unit_at(block, 20 + 2 * 11 + 2 * 5), u'ç');
  EXPECT_EQ(unit_at(block, 20 + 2 * 23), 0u);  // after the second
  EXPECT_EQ(unit_at(block, 20 + 2 * 24), 0u);  // the list's end

  // A character outside the Basic Multilingual Plane takes a surrogate pair.
  auto emoji = build_hdrop_medium(std::span(paths).subspan(2), &HDROP_FORMAT);
  ASSERT_TRUE(emoji);
  EXPECT_EQ(emoji->hGlobal->size(), 20u + 2 * (3 + 2 + 1 + 1));
  EXPECT_EQ(unit_at(*emoji->hGlobal, 20 + 2 * 3), 0xD83D);
  EXPECT_EQ(unit_at(*emoji->hGlobal, 20 + 2 * 4), 0xDE00);

  // The platform's drag reads the same paths back.
  auto all = build_hdrop_medium(paths, &HDROP_FORMAT);
  EXPECT_EQ(hdrop_paths(all->hGlobal->lock()), paths);
  EXPECT_EQ(hdrop_paths(build_hdrop_medium({}, &HDROP_FORMAT)->hGlobal->lock()), std::vector<std::string>{});
}

TEST(HdropDataObjectTest, FormatsOffered) {
  auto data = make_object<HdropDataObject>(std::vector<std::string>{"/tmp/a.txt"});
  struct Case {
    FormatEtc format;
    HRESULT expected;
  };
  const Case cases[] = {
      {HDROP_FORMAT, S_OK},
      {{CF_HDROP, nullptr, 4, 7, TYMED_HGLOBAL | TYMED_ISTREAM}, S_OK},  // aspect and index not examined
      {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}, DV_E_FORMATETC},
      {{1, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},  // CF_TEXT
  };
  for (const auto& c : cases) {
    EXPECT_EQ(data->QueryGetData(&c.format), c.expected);
    StgMedium medium;
    medium.tymed = 99;
    EXPECT_EQ(data->GetData(&c.format, &medium), c.expected);
    if (c.expected == S_OK) {
      EXPECT_TRUE(medium.hGlobal);
    } else {
      EXPECT_EQ(medium.tymed, 99u) << "left alone";
      EXPECT_FALSE(medium.hGlobal);
    }
  }
  EXPECT_EQ(data->QueryGetData(nullptr), E_INVALIDARG);
  StgMedium untouched;
  EXPECT_EQ(data->GetData(nullptr, &untouched), E_INVALIDARG);

  // Two requests, two blocks, each its receiver's.
  StgMedium first;
  StgMedium second;
  ASSERT_EQ(data->GetData(&HDROP_FORMAT, &first), S_OK);
  ASSERT_EQ(data->GetData(&HDROP_FORMAT, &second), S_OK);
  EXPECT_NE(first.hGlobal->lock().data(), second.hGlobal->lock().data());
  first.hGlobal.reset();
  EXPECT_EQ(hdrop_paths(second.hGlobal->lock()), std::vector<std::string>{"/tmp/a.txt"});
}

TEST(HdropDataObjectTest, UnimplementedMethodsChangeNothing) {
  auto data = make_object<HdropDataObject>(std::vector<std::string>{"/a"});
  StgMedium medium;
  EXPECT_EQ(data->GetDataHere(&HDROP_FORMAT, &medium), E_NOTIMPL);
  EXPECT_EQ(data->SetData(&HDROP_FORMAT, &medium, true), E_NOTIMPL);
  uint32_t connection = 77;
  EXPECT_EQ(data->DAdvise(&HDROP_FORMAT, 0, nullptr, &connection), E_NOTIMPL);
  EXPECT_EQ(connection, 77u);
  EXPECT_EQ(data->DUnadvise(1), E_NOTIMPL);
  IUnknown* advise = nullptr;
  EXPECT_EQ(data->EnumDAdvise(&advise), E_NOTIMPL);
  FormatEtc canonical = HDROP_FORMAT;
  EXPECT_EQ(data->GetCanonicalFormatEtc(&HDROP_FORMAT, &canonical), E_NOTIMPL);
  EXPECT_EQ(canonical, (FormatEtc{0, nullptr, 0, 0, 0}));
  EXPECT_EQ(data->GetCanonicalFormatEtc(&HDROP_FORMAT, nullptr), E_NOTIMPL);
  EXPECT_EQ(data->paths(), std::vector<std::string>{"/a"});
}

TEST(HdropFormatEnumeratorTest, HandsOutTheOneFormatOnce) {
  auto data = make_object<HdropDataObject>(std::vector<std::string>{"/a"});
  IEnumFORMATETC* set = reinterpret_cast<IEnumFORMATETC*>(0x1);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &set), E_NOTIMPL);
  EXPECT_EQ(set, reinterpret_cast<IEnumFORMATETC*>(0x1)) << "not written";
  ComPtr<IEnumFORMATETC> e;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, e.put()), S_OK);

  FormatEtc got[5];
  uint32_t fetched = 9;
  EXPECT_EQ(e->Next(0, got, &fetched), S_OK);  // nothing asked: still available
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Next(1, nullptr, &fetched), S_OK);
  EXPECT_EQ(e->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], HDROP_FORMAT);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(5, got, &fetched), S_FALSE);  // fewer than asked
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(e->Next(1, got, nullptr), S_FALSE);

  e->Reset();
  EXPECT_EQ(e->Skip(0), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  e->Reset();
  EXPECT_EQ(e->Skip(2), S_FALSE);  // more than there is
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);

  // A clone starts where its original is, and goes its own way.
  ComPtr<IEnumFORMATETC> clone;
  ASSERT_EQ(e->Clone(clone.put()), S_OK);
  EXPECT_EQ(clone->Next(1, got, &fetched), S_FALSE);
  clone->Reset();
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(clone->Next(1, got, &fetched), S_OK);
  e->Reset();
  ComPtr<IEnumFORMATETC> fresh;
  ASSERT_EQ(e->Clone(fresh.put()), S_OK);
  EXPECT_EQ(fresh->Next(1, got, &fetched), S_OK);
}

TEST(ComObjectTest, InterfacesAndReferenceCounts) {
  auto data = make_object<HdropDataObject>(std::vector<std::string>{"/a"});
  const Guid iids[] = {IUnknown::IID, IDataObject::IID, IInspectable::IID, IAgileObject::IID,
                       IWeakReferenceSource::IID};
  for (const auto& iid : iids) {
    void* out = nullptr;
    ASSERT_EQ(data->QueryInterface(&iid, &out), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 1u);
  }
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(data->QueryInterface(&IDropSource::IID, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(data->QueryInterface(nullptr, &out), E_POINTER);
  EXPECT_EQ(data->QueryInterface(&IUnknown::IID, nullptr), E_POINTER);

  IInspectable* inspectable = nullptr;
  ASSERT_EQ(data->QueryInterface(&IInspectable::IID, reinterpret_cast<void**>(&inspectable)), S_OK);
  uint32_t count = 5;
  Guid* list = reinterpret_cast<Guid*>(0x1);
  std::u16string name = u"x";
  TrustLevel level = TrustLevel::FullTrust;
  EXPECT_EQ(inspectable->GetIids(&count, &list), S_OK);
  EXPECT_EQ(inspectable->GetRuntimeClassName(&name), S_OK);
  EXPECT_EQ(inspectable->GetTrustLevel(&level), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(level, TrustLevel::BaseTrust);
  inspectable->Release();

  // Counts are atomic across threads; the Release that reaches 0 frees the object.
  ComPtr<IWeakReference> weak;
  ASSERT_EQ(data->GetWeakReference(weak.put()), S_OK);
  IDataObject* raw = data.detach();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([raw] {
      for (int i = 0; i < 10'000; ++i) raw->AddRef();
      for (int i = 0; i < 10'000; ++i) raw->Release();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(alive(weak.get()));
  EXPECT_EQ(raw->AddRef(), 2u);
  EXPECT_EQ(raw->Release(), 1u);
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_FALSE(alive(weak.get()));
}

TEST(ComObjectTest, ADropTargetsReferenceKeepsTheDataAlive) {
  auto data = make_object<HdropDataObject>(std::vector<std::string>{"/kept"});
  ComPtr<IWeakReference> weak;
  ASSERT_EQ(data->GetWeakReference(weak.put()), S_OK);
  void* held = nullptr;
  ASSERT_EQ(data->QueryInterface(&IDataObject::IID, &held), S_OK);  // the target's reference
  data = nullptr;                                                   // the command's goes
  EXPECT_TRUE(alive(weak.get()));
  StgMedium medium;
  ASSERT_EQ(static_cast<IDataObject*>(held)->GetData(&HDROP_FORMAT, &medium), S_OK);
  EXPECT_EQ(hdrop_paths(medium.hGlobal->lock()), std::vector<std::string>{"/kept"});
  static_cast<IDataObject*>(held)->Release();
  EXPECT_FALSE(alive(weak.get()));
}

}  // namespace
}  // namespace brivanta::platform::windows_model::com

// Telling other programs' file dialogs apart: the save-title rule every platform shares, the
// Linux decision over the windows that the accessibility bus or the X display report, and the
// Windows window-class model over a fake desktop.
#include "platform/file_dialog_probe.h"

#include <gtest/gtest.h>

#include "platform/fake_window_probe.h"
#include "platform/linux/file_dialog_probe_linux.h"
#include "platform/windows_model/file_dialog_classes.h"

namespace brivanta::platform {
namespace {

using Shown = FileDialogShown;

TEST(SaveDialogTitle, TheThreeLanguagesInAnyCase) {
  struct Case {
    const char* title;
    bool save;
  } cases[] = {
      {"Salvar como", true},
      {"SAVE AS", true},
      {"Guardar como", true},
      {"Unsaved changes", true},     // "save" anywhere in the title
      {"Relatório – Salvar", true},  // after non-ASCII text
      {"Abrir", false},
      {"Open File", false},
      {"Selecione um arquivo", false},
      {"", false},
      {"S\xC3\xA1lvar", false},  // an accented letter is not the word
      {"\xFF\xFEsave", true},    // ill-formed bytes before the word
  };
  for (const auto& c : cases) EXPECT_EQ(is_save_dialog_title(c.title), c.save) << c.title;
}

TEST(FileDialogShown, AnOpenDialogAnywhereWins) {
  EXPECT_EQ(file_dialog_shown({}), Shown::None);
  EXPECT_EQ(file_dialog_shown({"Salvar como"}), Shown::Save);
  EXPECT_EQ(file_dialog_shown({"Salvar como", "Abrir"}), Shown::Open);
  EXPECT_EQ(file_dialog_shown({""}), Shown::Open);
}

// A desktop source that answers what the test says, or does not answer; `heard_nothing` is what
// its events would say: that no window came or went since its last answer.
class FakeSource : public DesktopWindowSource {
 public:
  explicit FakeSource(std::optional<std::vector<DesktopWindow>>* answer) : answer_(answer) {}
  std::optional<std::vector<DesktopWindow>> windows() override {
    ++looks;
    return *answer_;
  }
  bool may_have_changed() override { return !heard_nothing; }
  int looks = 0;
  bool heard_nothing = false;

 private:
  std::optional<std::vector<DesktopWindow>>* answer_;
};

constexpr uint32_t OWN_PID = 4242;

TEST(LinuxFileDialogs, WhatTheWindowsShow) {
  struct Case {
    const char* name;
    std::vector<DesktopWindow> windows;
    Shown shown;
  } cases[] = {
      {"nothing", {}, Shown::None},
      {"open dialog", {{true, "Abrir", 100}}, Shown::Open},
      {"open dialog in English", {{true, "Open File", 100}}, Shown::Open},
      {"Salvar como", {{true, "Salvar como", 100}}, Shown::Save},
      {"Save As", {{true, "Save As", 100}}, Shown::Save},
      {"Guardar como", {{true, "Guardar como", 100}}, Shown::Save},
      {"a window titled Abrir that is no file chooser", {{false, "Abrir", 100}}, Shown::None},
      {"untitled file chooser", {{true, "", 100}}, Shown::Open},
      {"process unknown", {{true, "Abrir", 0}}, Shown::Open},
      {"this program's own dialog", {{true, "Abrir", OWN_PID}}, Shown::None},
      {"save dialog beside an open one", {{true, "Salvar como", 100}, {true, "Abrir", 101}}, Shown::Open},
  };
  for (const auto& c : cases) EXPECT_EQ(file_dialogs_among(c.windows, OWN_PID), c.shown) << c.name;
}

TEST(LinuxFileDialogs, TheAccessibilityBusWhenItAnswersElseX11) {
  std::optional<std::vector<DesktopWindow>> bus, x11;
  auto bus_source = std::make_unique<FakeSource>(&bus);
  auto x11_source = std::make_unique<FakeSource>(&x11);
  FakeSource& bus_looks = *bus_source;
  FakeSource& x11_looks = *x11_source;
  LinuxFileDialogProbe probe(std::move(bus_source), std::move(x11_source), OWN_PID);

  // The bus answers: X11 is not asked, even when the bus lists nothing that X11 would show.
  bus = std::vector<DesktopWindow>{{true, "Abrir", 100}};
  x11 = std::vector<DesktopWindow>{{true, "Salvar como", 100}};
  EXPECT_EQ(probe.look(), Shown::Open);
  bus = std::vector<DesktopWindow>{};
  EXPECT_EQ(probe.look(), Shown::None);
  EXPECT_EQ(x11_looks.looks, 0);

  // No accessibility bus: the X display's windows.
  bus.reset();
  EXPECT_EQ(probe.look(), Shown::Save);
  x11 = std::vector<DesktopWindow>{{true, "Abrir", 100}};
  EXPECT_EQ(probe.look(), Shown::Open);
  x11 = std::vector<DesktopWindow>{{true, "Abrir", OWN_PID}};
  EXPECT_EQ(probe.look(), Shown::None);
  // Neither answers (Wayland without the accessibility bus): nothing shows.
  x11.reset();
  EXPECT_EQ(probe.look(), Shown::None);
  EXPECT_EQ(bus_looks.looks, 6);
  EXPECT_EQ(x11_looks.looks, 4);
}

TEST(LinuxFileDialogs, QuietDesktopKeepsNoneButADialogThoughtOpenIsAskedAboutEveryLook) {
  using Clock = LinuxFileDialogProbe::Clock;
  Clock::time_point now{};
  std::optional<std::vector<DesktopWindow>> bus = std::vector<DesktopWindow>{}, x11;
  auto bus_source = std::make_unique<FakeSource>(&bus);
  FakeSource& source = *bus_source;
  LinuxFileDialogProbe probe(std::move(bus_source), std::make_unique<FakeSource>(&x11), OWN_PID, [&] { return now; });
  const DesktopWindow open{true, "Abrir", 100};
  const DesktopWindow save{true, "Salvar como", 100};

  EXPECT_EQ(probe.look(), Shown::None);
  // Nothing heard: the answer stands without asking the desktop.
  source.heard_nothing = true;
  const int asked = source.looks;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(probe.look(), Shown::None);
  EXPECT_EQ(source.looks, asked);

  // A window event: the next look asks and sees the dialog.
  bus = std::vector<DesktopWindow>{open};
  source.heard_nothing = false;
  EXPECT_EQ(probe.look(), Shown::Open);
  // The dialog closes and the event is missed: a dialog thought open is asked about every look.
  source.heard_nothing = true;
  bus = std::vector<DesktopWindow>{};
  EXPECT_EQ(probe.look(), Shown::None);

  // A dialog opens and the event is missed: the full look that runs whatever was heard finds it.
  bus = std::vector<DesktopWindow>{open};
  now += FULL_LOOK_INTERVAL - std::chrono::milliseconds(1);
  EXPECT_EQ(probe.look(), Shown::None);
  now += std::chrono::milliseconds(1);
  EXPECT_EQ(probe.look(), Shown::Open);
  bus = std::vector<DesktopWindow>{};
  EXPECT_EQ(probe.look(), Shown::None);

  // A save dialog is a dialog too: its title may change to an open one without a window event.
  bus = std::vector<DesktopWindow>{save};
  source.heard_nothing = false;
  EXPECT_EQ(probe.look(), Shown::Save);
  source.heard_nothing = true;
  bus = std::vector<DesktopWindow>{{true, "Abrir", 100}};
  EXPECT_EQ(probe.look(), Shown::Open);

  // The source stops answering: the X display is asked, and its quiet counts from then on.
  bus = std::vector<DesktopWindow>{};
  EXPECT_EQ(probe.look(), Shown::None);
  bus.reset();
  source.heard_nothing = false;
  x11 = std::vector<DesktopWindow>{open};
  EXPECT_EQ(probe.look(), Shown::Open);
}

using brivanta::testing::FakeWindowProbe;
using Window = FakeWindowProbe::Window;
const Window OPEN{"#32770", {"DirectUIHWND"}, u"Abrir"};

TEST(WindowClassFileDialogs, WhatTheDesktopShows) {
  const std::u16string long_title = std::u16string(300, u'x') + u"save";
  struct Case {
    const char* name;
    std::vector<Window> desktop;
    Shown shown;
  } cases[] = {
      {"nothing", {}, Shown::None},
      {"Abrir", {OPEN}, Shown::Open},
      {"Open with the file-name box only", {{"#32770", {"Button", "ComboBoxEx32"}, u"Open"}}, Shown::Open},
      {"Salvar como", {{"#32770", {"DirectUIHWND"}, u"Salvar como"}}, Shown::Save},
      {"SAVE AS", {{"#32770", {"DirectUIHWND"}, u"SAVE AS"}}, Shown::Save},
      {"Guardar como", {{"#32770", {"ComboBoxEx32"}, u"Guardar como"}}, Shown::Save},
      {"Unsaved changes", {{"#32770", {"DirectUIHWND"}, u"Unsaved changes"}}, Shown::Save},
      {"word after non-ASCII", {{"#32770", {"DirectUIHWND"}, u"Relatório – Salvar"}}, Shown::Save},
      {"word after an astral character", {{"#32770", {"DirectUIHWND"}, u"\U0001F4C4 Salvar"}}, Shown::Save},
      {"unpaired surrogate", {{"#32770", {"DirectUIHWND"}, std::u16string(u"Abrir ") + char16_t(0xD800)}}, Shown::Open},
      {"unpaired surrogate before the word",
       {{"#32770", {"DirectUIHWND"}, std::u16string(1, char16_t(0xDC00)) + u"save"}},
       Shown::Save},
      {"message box", {{"#32770", {"Button", "Static"}, u"Aviso"}}, Shown::None},
      {"empty title", {{"#32770", {"DirectUIHWND"}, u""}}, Shown::Open},
      {"other class", {{"CabinetWClass", {"DirectUIHWND"}, u"Abrir"}}, Shown::None},
      {"open dialog behind a message box", {{"#32770", {"Static"}, u"Aviso"}, OPEN}, Shown::None},
      {"save word cut off by the title limit", {{"#32770", {"DirectUIHWND"}, long_title}}, Shown::Open},
  };
  for (const auto& c : cases) {
    FakeWindowProbe windows;
    windows.set(c.desktop);
    EXPECT_EQ(WindowClassFileDialogProbe(windows).look(), c.shown) << c.name;
  }
  FakeWindowProbe windows;
  windows.set({OPEN});
  WindowClassFileDialogProbe(windows).look();
  EXPECT_EQ(windows.title_limits(), std::vector<std::size_t>{256});
}

}  // namespace
}  // namespace brivanta::platform

#include "platform/file_dialog_probe.h"

#include <algorithm>

namespace brivanta::platform {
namespace {

constexpr std::string_view SAVE_WORDS[] = {"salvar", "save", "guardar"};

}  // namespace

bool is_save_dialog_title(std::string_view title) {
  // The words are ASCII, and the only characters outside ASCII whose lower case holds an ASCII
  // letter are U+0130 ("i" and a combining dot) and U+212A ("k"), neither of which is in a word:
  // lower-casing the ASCII bytes alone finds exactly what full Unicode lower-casing would, and
  // bytes that are not ASCII can never be part of a match.
  std::string lower(title);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return std::any_of(std::begin(SAVE_WORDS), std::end(SAVE_WORDS),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

FileDialogShown file_dialog_shown(const std::vector<std::string>& titles) {
  if (titles.empty()) return FileDialogShown::None;
  const bool any_open =
      std::any_of(titles.begin(), titles.end(), [](const std::string& t) { return !is_save_dialog_title(t); });
  return any_open ? FileDialogShown::Open : FileDialogShown::Save;
}

}  // namespace brivanta::platform

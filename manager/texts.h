// Texts that a table keeps (status texts, menus, help pages) in the
// language Tr speaks: the German texts are marked N_ for the catalogue and
// given to Tr when they are shown, once per language.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/language.h"

namespace vk {

class TextTable {
 public:
  TextTable(std::initializer_list<const char*> german) : german_(german) {}
  // Every text in the current language, each cut or padded with blanks to
  // `width` when it is not 0.
  const std::vector<std::string>& Texts(size_t width = 0) {
    if (!filled_ || language_ != CurrentLanguage()) {
      texts_.clear();
      for (const char* g : german_) {
        std::string t = Tr(g);
        if (width) t.resize(width, ' ');
        texts_.push_back(std::move(t));
      }
      language_ = CurrentLanguage();
      filled_ = true;
    }
    return texts_;
  }

 private:
  std::vector<const char*> german_;
  std::vector<std::string> texts_;
  std::string language_;
  bool filled_ = false;
};

}  // namespace vk

// A multi-page text typed out character by character, with next-page and skip controls.
#pragma once

#include "iron/fields.h"

namespace iron {

class Text;

class Typewriter : public Component {
 public:
  static void describe(Fields<Typewriter>& f);
  CompRef<Text> text;
  std::vector<std::string> pages;
  float charsPerSecond = 30;  // real seconds: the text types on while the game is paused

  int page = 0;       // the page being typed
  float typed = 0;    // characters shown of this page
  int pageCount() const { return static_cast<int>(pages.size()); }
  bool pageDone() const;

  void NextPage();  // the next page, or the rest of this one if it is still typing
  void Skip();      // the whole of this page at once
  void update() override;
};

void registerPlatformTypes(TypeRegistry& r);

}  // namespace iron

/*
 * Types the current page into a Text component, a little more on each update. NextPage completes a
 * page still being typed before it turns to the next, and stays on the last.
 */
#include "iron/object.h"
#include "iron/typewriter.h"

#include "iron/engine.h"
#include "iron/ui.h"

namespace iron {

void Typewriter::describe(Fields<Typewriter>& f) {
  f.ref("text", &Typewriter::text)
      .texts("pages", &Typewriter::pages)
      .num("charsPerSecond", &Typewriter::charsPerSecond)
      .handler("NextPage", &Typewriter::NextPage)
      .handler("Skip", &Typewriter::Skip);
}

bool Typewriter::pageDone() const {
  return page >= pageCount() || typed >= static_cast<float>(pages[static_cast<size_t>(page)].size());
}

void Typewriter::NextPage() {
  if (!pageDone()) {
    Skip();
    return;
  }
  if (page + 1 < pageCount()) {
    ++page;
    typed = 0;
  }
}

void Typewriter::Skip() {
  if (page < pageCount()) typed = static_cast<float>(pages[static_cast<size_t>(page)].size());
}

void Typewriter::update() {
  if (page >= pageCount()) return;
  const std::string& full = pages[static_cast<size_t>(page)];
  // Unscaled time keeps the typing going while game time is slowed or stopped. At 30 characters a
  // second, a step of 0.05 s adds 1.5, and the fraction carries over.
  typed += charsPerSecond * engine().time.unscaledDeltaTime;
  if (typed > static_cast<float>(full.size())) typed = static_cast<float>(full.size());
  if (Text* t = text.get()) t->text = full.substr(0, static_cast<size_t>(typed));
}


}  // namespace iron

// Every gameplay object linked into one program with the engine and nothing of the window: it
// builds only while the game needs no SDL, GL or audio library.
#include <cstdio>

#include "iron/fields.h"
#include "shell/game_state.h"

int main() {
  iron::TypeRegistry types;
  game::registerGameTypes(types);
  std::printf("%zu behaviour types\n", types.all().size());
  return types.all().empty() ? 1 : 0;
}

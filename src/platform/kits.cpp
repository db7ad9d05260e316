#include "platform/kits.h"

namespace iron {

bool Joystick::human = false;
bool Joystick::chaal = false;
int Minimap::i = 0;

}  // namespace iron

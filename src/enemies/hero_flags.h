// The heroes' struck flags and the defeat flag, as the melee enemies read and clear them.
#pragma once

#include "heroes/panther_fighter.h"
#include "heroes/robot_fighter.h"
#include "level/player_health.h"

namespace game::heroflags {

inline bool& robotStruck() { return RobotContro::PuchON; }
inline bool& pantherStruck() { return PantharScript::PuchON; }
inline bool& heroDefeated() { return PlayerHealth::playerhealthoff; }

}  // namespace game::heroflags

// The state file that scripts outside the project read, and the per-frame digest of the state.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace iron {
class Engine;
class DeviceLog;
}

namespace app {

// Everything a test asserts on: scene, clock, statics, preferences, what was asked of the device,
// and every object.
nlohmann::ordered_json stateJson(iron::Engine& engine, const iron::DeviceLog& device);
// A hash of the state that changes when anything the state file shows changes.
uint64_t stateDigest(iron::Engine& engine);
// The first frame at which two digest files differ, or -1 when they agree.
long long firstDivergence(const std::string& a, const std::string& b);

// A 32-bit float as the shortest decimal that reads back to it.
double shortFloat(float f);

}  // namespace app

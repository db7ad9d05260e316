// Stand-in until the clip player lands.
#include "platform/anim.h"

namespace iron {

void ClipPlayer::describe(Fields<ClipPlayer>& f) { f.texts("clips", &ClipPlayer::clipFiles).text("defaultClip", &ClipPlayer::defaultClip).flag("playOnActivate", &ClipPlayer::playOnActivate); }
void ClipPlayer::play(const std::string&) {}
void ClipPlayer::crossFade(const std::string&, float) {}
void ClipPlayer::stop(const std::string&) {}
void ClipPlayer::stopAll() {}
bool ClipPlayer::isPlaying(const std::string&) const { return false; }
void ClipPlayer::setSpeed(const std::string&, float) {}
float ClipPlayer::speed(const std::string&) const { return 1; }
void ClipPlayer::setTime(const std::string&, float) {}
float ClipPlayer::time(const std::string&) const { return 0; }
float ClipPlayer::defaultClipLength() const { return 0; }
bool ClipPlayer::hasClip(const std::string&) const { return false; }
void ClipPlayer::loaded() {}
void ClipPlayer::onEnabled() {}
void ClipPlayer::animate(float) {}
void ClipPlayer::describeState(nlohmann::ordered_json&) const {}
void Animator::describe(Fields<Animator>& f) {}
void Animator::setBool(const std::string& k, bool v) { values_[k] = v; }
bool Animator::getBool(const std::string& k) const { auto it = values_.find(k); return it != values_.end() && it->second; }
void Animator::update() {}
std::shared_ptr<const std::vector<Clip>> loadClipFile(const std::string&, const std::string&, std::string&) { return nullptr; }
void registerAnimTypes(TypeRegistry& r) {
  r.add<ClipPlayer>("ClipPlayer");
  r.add<Animator>("Animator");
}

}  // namespace iron

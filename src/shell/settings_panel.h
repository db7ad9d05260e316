// The settings panel (content/prefabs/ui/settings_panel.json), opened from the menu's start panel
// and from a level's pause panel, and its controls layout mode, in which the player drags each
// control of the current controls panel to where the thumb wants it.
#pragma once

#include "iron/fields.h"
#include "iron/ui.h"

namespace game {

// The player's settings on three pages (sound, graphics, controls); every change is applied and
// stored at once.
class SettingsPanel : public iron::Component {
 public:
  static void describe(iron::Fields<SettingsPanel>& f);
  // A settings panel (or its layout mode) is open: the back key is its own, to close it.
  static bool showing;

  iron::ObjRef Panel;         // the card with its pages (hidden until opened)
  iron::ObjRef SoundPage, GraphicsPage, ControlsPage;
  iron::ObjRef SoundTab, GraphicsTab, ControlsTab;
  iron::ObjRef MoveControls;  // opens the layout mode, shown where the scene has controls
  iron::ObjRef MoveHint;      // said instead where it has none (the menu)
  iron::ObjRef Layout;        // the layout mode's overlay
  iron::ObjRef Click;         // the button sound, clicked by being activated
  iron::RefList hideInLayout;  // what would stand over the controls in the layout mode (a pause panel)

  void created() override;
  void onDisabled() override;
  void lateUpdate() override;

  void Open();
  void Close();
  void ShowSound();
  void ShowGraphics();
  void ShowControls();
  void MusicDown();
  void MusicUp();
  void SoundDown();
  void SoundUp();
  void ToggleVibration();
  void ToggleShadows();
  void NextRenderScale();
  void ToggleFrameCap();
  void SizeDown();
  void SizeUp();
  void OpacityDown();
  void OpacityUp();
  void ToggleLeftHanded();
  void ToggleBackPauses();
  void StartLayout();
  void ResetLayout();
  void EndLayout();

  bool layoutMode() const { return layoutMode_; }

 private:
  void changed();  // applies, stores and shows the settings
  void refresh();
  void showPage(int page);
  void click();
  void setText(const char* path, const std::string& text);
  std::vector<iron::ObjectId> shownPanels_;  // controls panels the layout mode showed
  int page_ = 0;
  bool layoutMode_ = false;
};

// The layout mode's finger catcher, over the whole screen: a finger on a control drags it, and
// its place is stored when the finger lifts.
class ControlsDragger : public iron::PointerTarget {
 public:
  static void describe(iron::Fields<ControlsDragger>& f);
  void pointerDown(int64_t finger, iron::vec2 px) override;
  void pointerDrag(int64_t finger, iron::vec2 px, iron::vec2 delta) override;
  void pointerUp(int64_t finger, iron::vec2 px) override;

 private:
  iron::ObjectId dragged_;
  iron::vec2 grab_{0, 0};  // from the finger to the control's centre, pixels
};

}  // namespace game

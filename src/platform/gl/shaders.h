// The renderer's shader programs. Each source is written once in the common subset of GLSL 3.30
// and GLSL ES 3.00; the version line is chosen at run time.
#pragma once

namespace iron::gl {

struct ShaderSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};

// Meshes: instanced primitives and models' meshes under the sun, with shadows, ambient light and fog.
extern const ShaderSource kSceneShader;
// Depth only, from the sun, for the shadow map.
extern const ShaderSource kShadowShader;
// Camera-facing particle quads.
extern const ShaderSource kParticleShader;
// 3D text: distance-field glyphs in the world, with an outline.
extern const ShaderSource kText3DShader;
// Gizmo lines.
extern const ShaderSource kLineShader;
// Screen elements: shapes, fills, glyphs and camera textures, in pixels.
extern const ShaderSource kUiShader;
// The tilt-shift blur, one direction per pass, over a full-screen triangle.
extern const ShaderSource kBlurShader;

}  // namespace iron::gl

/*
 * Holds the GLSL text of the passes, each entry a name, a vertex stage and a fragment stage. No
 * stage carries a #version line, so one has to be put in front before compiling. Attribute
 * locations and uniform names are a contract with the C++ side, which sets up its vertex layouts
 * by number and looks uniforms up by name; change both together. The fog pieces are joined into
 * the scene, particle and 3D text shaders as string literals, while the line, screen element and
 * blur shaders go without fog.
 */
#include "platform/gl/shaders.h"

namespace iron::gl {


// Shared by the lit passes: linear-light helpers and distance fog (which fades to the fog colour
// in sRGB, so the far city meets the sky exactly).
#define IRON_FOG_UNIFORMS "uniform vec4 uFog; uniform vec3 uFogColor; uniform vec3 uCamPos;\n"
#define IRON_FOG_FN                                                                          \
  "vec3 applyFog(vec3 c, vec3 world) {\n"                                                   \
  "  if (uFog.z < 0.5) return c;\n"                                                         \
  "  float f = clamp((distance(world, uCamPos) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);\n" \
  "  return mix(c, uFogColor, f * uFog.w);\n"                                               \
  "}\n"

// iParams holds the unlit switch, the flash toward white and the glow. Lit colours are summed in
// linear light and go back to sRGB before the fog; unlit ones skip both conversions. uShadowMatrix
// must already map into 0..1, as the lookup uses the position directly, and points outside the map
// count as lit. The bias grows from 0.0015 facing the sun to 0.0035 edge-on, against surfaces
// shadowing themselves. Near the border the shadow fades: at p.x = 0.95, e.x is 0.9 and the result
// is halfway to lit. The 1e-24 floor keeps a zero scale from dividing by zero.
const ShaderSource kSceneShader = {
    "scene",
    R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
layout(location = 8) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vShadow;
flat out float vUnlit;
flat out float vGlow;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
  // The normal through the inverse transpose of a rotation times a scale (what a pose makes):
  // m3 * n / scale^2, without a matrix inverse per vertex.
  mat3 m3 = mat3(m);
  vec3 scale2 = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
  vNormal = m3 * (aNormal / max(scale2, vec3(1e-24)));
  vWorld = w.xyz;
  // A model's colour per corner (white on the primitives, sRGB), taken toward white by a hit's
  // flash; made linear here for lit instances, whose own colour comes linear.
  vec4 corner = mix(aColor, vec4(1.0), iParams.y);
  if (iParams.x < 0.5) corner.rgb = pow(corner.rgb, vec3(2.2));
  vColor = iColor * corner;
  vUnlit = iParams.x;
  vGlow = iParams.z;
  vShadow = uShadowMatrix * w;
  gl_Position = uViewProj * w;
}
)",
    R"(in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vShadow;
flat in float vUnlit;
flat in float vGlow;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowOn;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;
uniform sampler2DShadow uShadowMap;
)" IRON_FOG_UNIFORMS IRON_FOG_FN R"(
out vec4 fragColor;
float sunVisible(vec3 n) {
  vec3 p = vShadow.xyz / vShadow.w;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float bias = 0.0015 + 0.002 * (1.0 - abs(dot(n, uLightDir)));
  float z = p.z - bias;
  float s = 0.0;
  s += texture(uShadowMap, vec3(p.xy + vec2(-0.75, -0.75) * uShadowTexel, z));
  s += texture(uShadowMap, vec3(p.xy + vec2(0.75, -0.75) * uShadowTexel, z));
  s += texture(uShadowMap, vec3(p.xy + vec2(-0.75, 0.75) * uShadowTexel, z));
  s += texture(uShadowMap, vec3(p.xy + vec2(0.75, 0.75) * uShadowTexel, z));
  // Fade out toward the map's edge, so its end does not show as a line.
  vec2 e = abs(p.xy - 0.5) * 2.0;
  return mix(s * 0.25, 1.0, smoothstep(0.8, 1.0, max(e.x, e.y)));
}
void main() {
  vec3 c;
  if (vUnlit > 0.5) {
    c = vColor.rgb;
  } else {
    vec3 n = normalize(vNormal);
    vec3 base = vColor.rgb;
    float ndl = max(dot(n, -uLightDir), 0.0);
    float sun = 1.0;
    if (uShadowOn > 0.5 && ndl > 0.0) sun = mix(1.0, sunVisible(n), uShadowStrength);
    float sky = 0.85 + 0.15 * n.y;
    c = pow(base * (uAmbient * sky + uLightColor * (ndl * sun) + vGlow), vec3(1.0 / 2.2));
  }
  fragColor = vec4(applyFog(c, vWorld), vColor.a);
}
)"};

// Location 1 is skipped so that the position and matrix columns keep the numbers they have in the
// scene shader, and one vertex layout can serve both. The depth written is what matters; the
// colour is a constant. uViewProj here has to agree with the scene shader's uShadowMatrix, or its
// lookups would compare against the wrong depths.
const ShaderSource kShadowShader = {
    "shadow",
    R"(layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)",
    R"(out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)"};

// The quad is spread along the camera's right and up axes, so it faces the camera without a
// rotation per particle. r reaches 1 where the corner offset is 0.5 long, which makes a disc: full
// alpha up to r = 0.55, half at 0.775 and none from 1 on. Fragments that are all but invisible are
// discarded. Fog changes the colour and leaves the alpha alone.
const ShaderSource kParticleShader = {
    "particles",
    R"(layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCenterSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec2 vCorner;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vec3 w = iCenterSize.xyz + (uCamRight * aCorner.x + uCamUp * aCorner.y) * iCenterSize.w;
  vCorner = aCorner;
  vColor = iColor;
  vWorld = w;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)",
    R"(in vec2 vCorner;
in vec4 vColor;
in vec3 vWorld;
)" IRON_FOG_UNIFORMS IRON_FOG_FN R"(
out vec4 fragColor;
void main() {
  float r = length(vCorner) * 2.0;
  float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, r));
  if (a <= 0.004) discard;
  fragColor = vec4(applyFog(vColor.rgb, vWorld), a);
}
)"};

const ShaderSource kText3DShader = {
    "text3d",
    R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutline;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out vec4 vOutline;
out vec3 vWorld;
void main() {
  vUv = aUv;
  vColor = aColor;
  vOutline = aOutline;
  vWorld = aPos;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)",
    R"(in vec2 vUv;
in vec4 vColor;
in vec4 vOutline;
in vec3 vWorld;
uniform sampler2D uFont;
uniform float uOutlineWidth;
)" IRON_FOG_UNIFORMS IRON_FOG_FN R"(
out vec4 fragColor;
void main() {
  float d = texture(uFont, vUv).r;
  float w = max(fwidth(d) * 0.75, 0.01);
  float fill = smoothstep(0.5 - w, 0.5 + w, d);
  float edge = 0.5 - uOutlineWidth * vOutline.a;
  float outer = smoothstep(edge - w, edge + w, d);
  vec3 c = mix(vOutline.rgb, vColor.rgb, fill);
  float a = max(fill * vColor.a, outer * vOutline.a);
  if (a <= 0.004) discard;
  fragColor = vec4(applyFog(c, vWorld), a);
}
)"};

// Vertices are in world space and the colour passes straight through, with neither light nor fog,
// so a line looks the same at any distance.
const ShaderSource kLineShader = {
    "lines",
    R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)",
    R"(in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)"};

// Modes: 0 a shape (rectangle, rounded card or circle by its corner radius), 1 a ring, 2 a glyph,
// 3 a camera texture cut to the shape. Every mode is cut off at the fill's right edge.
const ShaderSource kUiShader = {
    "ui",
    R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aLocal;
layout(location = 2) in vec2 aHalf;
layout(location = 3) in vec4 aParams;
layout(location = 4) in vec2 aUv;
layout(location = 5) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vPos;
out vec2 vLocal;
out vec2 vHalf;
out vec4 vParams;
out vec2 vUv;
out vec4 vColor;
void main() {
  vPos = aPos;
  vLocal = aLocal;
  vHalf = aHalf;
  vParams = aParams;
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)",
    R"(in vec2 vPos;
in vec2 vLocal;
in vec2 vHalf;
in vec4 vParams;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uFont;
uniform sampler2D uView;
out vec4 fragColor;
float shapeDistance() {
  float r = min(vParams.x, min(vHalf.x, vHalf.y));
  vec2 q = abs(vLocal) - (vHalf - vec2(r));
  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
  float mode = vParams.y;
  vec4 c = vColor;
  float a;
  if (mode < 0.5) {
    a = clamp(0.5 - shapeDistance(), 0.0, 1.0);
  } else if (mode < 1.5) {
    float t = vParams.w;
    a = clamp(0.5 - (abs(shapeDistance() + t * 0.5) - t * 0.5), 0.0, 1.0);
  } else if (mode < 2.5) {
    float d = texture(uFont, vUv).r;
    float w = max(fwidth(d) * 0.7, 0.01);
    a = smoothstep(0.5 - w, 0.5 + w, d);
  } else {
    c *= texture(uView, vUv);
    a = clamp(0.5 - shapeDistance(), 0.0, 1.0);
  }
  a *= clamp(vParams.z - vPos.x + 0.5, 0.0, 1.0);
  a *= c.a;
  if (a <= 0.002) discard;
  fragColor = vec4(c.rgb, a);
}
)"};

// Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), one triangle that covers the whole
// viewport. The radius grows with the distance from the middle height, from nothing inside uBand
// to uBlur at the top and bottom edges. With uBlur 6 and uBand 0.4, off = 0.7 gives a radius of 3,
// so taps lie one pixel apart and reach four pixels out. uBand must stay below 1, as smoothstep is
// undefined when its edges meet. The nine weights add up to 1, which keeps the brightness.
const ShaderSource kBlurShader = {
    "blur",
    R"(out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)",
    R"(in vec2 vUv;
uniform sampler2D uImage;
uniform vec2 uStep;
uniform float uBlur;
uniform float uBand;
out vec4 fragColor;
void main() {
  float off = abs(vUv.y * 2.0 - 1.0);
  float radius = uBlur * smoothstep(uBand, 1.0, off);
  if (radius <= 0.0) {
    // No blur here (the band in focus, or a plain copy of a view drawn below full resolution):
    // one tap, not nine.
    fragColor = vec4(texture(uImage, vUv).rgb, 1.0);
    return;
  }
  vec2 s = uStep * (radius / 3.0);
  vec4 c = texture(uImage, vUv) * 0.2270;
  c += (texture(uImage, vUv + s) + texture(uImage, vUv - s)) * 0.1946;
  c += (texture(uImage, vUv + 2.0 * s) + texture(uImage, vUv - 2.0 * s)) * 0.1216;
  c += (texture(uImage, vUv + 3.0 * s) + texture(uImage, vUv - 3.0 * s)) * 0.0541;
  c += (texture(uImage, vUv + 4.0 * s) + texture(uImage, vUv - 4.0 * s)) * 0.0162;
  fragColor = vec4(c.rgb, 1.0);
}
)"};

}  // namespace iron::gl

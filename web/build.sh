#!/usr/bin/env bash
# Builds the game for phones' browsers: a static page folder, build-web/site/ (index.html, the
# service worker and the manifest, and in v/BUILD/ the game's module with its content, the page's
# script and the navigation bridge, each beside its gzip and brotli copies; see web/stage.mjs).
#
#   web/build.sh            the page, into build-web/ (size-optimised)
#   web/build.sh --tests    also the unit tests cross-built for the web, into build-webtests/,
#                           which `ctest --test-dir build-webtests` runs under node
#   web/build.sh --libraries  only the libraries and npm packages below (CI makes them while the
#                           native build runs: their configure steps keep one core busy at most)
#
# Installs what is missing: the distribution's emscripten and header packages, and source
# packages of SDL2, SDL2_mixer, Bullet and SQLite, which it builds for WebAssembly once per version
# into a cache outside the checkout, ~/.cache/ironshift/web-deps-KEY/ (IRONSHIFT_CACHE names
# another folder than ~/.cache/ironshift; IRONSHIFT_WEB_DEPS a deps folder of its own); the npm
# packages of web/package.json go there too. Nothing is fetched from anywhere but the package
# registries.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
TESTS=0
LIBRARIES_ONLY=0
[[ "${1:-}" == "--tests" ]] && TESTS=1
[[ "${1:-}" == "--libraries" ]] && LIBRARIES_ONLY=1
JOBS="${IRONSHIFT_JOBS:-$(nproc)}"
(( JOBS > 8 )) && JOBS=8
export NODE_PATH=/usr/share/nodejs  # emcc's JS optimiser needs the distribution's acorn
log() { echo "web/build.sh: $*"; }

# --- packages ----------------------------------------------------------------------------------
need=()
for p in emscripten dpkg-dev tcl libglm-dev nlohmann-json3-dev libstb-dev libtinygltf-dev libgl-dev googletest; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
command -v npm >/dev/null || need+=(npm)
if ((${#need[@]})); then
  log "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

# --- libraries from the distribution's source packages -------------------------------------------
# Built once per version and kept outside the checkout, for every checkout and CI run: the folder's
# key is the version of everything they are made from (this section of the script, emscripten,
# and the distribution's packages of each library). A build goes into a folder of its own and is
# renamed into place once whole, so an interrupted one is never taken for done.
deps_key() {
  {
    sed -n '/^# --- libraries from/,/^# --- npm packages/p' "$ROOT/web/build.sh"
    emcc --version | head -1
    for p in libsdl2-dev libsdl2-mixer-dev libbullet-dev libsqlite3-dev; do
      apt-cache policy "$p" | awk '/Candidate:/ {print $2}'
    done
  } | sha256sum | cut -c1-16
}
CACHE="${IRONSHIFT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ironshift}"
DEPS="${IRONSHIFT_WEB_DEPS:-$CACHE/web-deps-$(deps_key)}"
FINAL=""
if [[ ! -f "$DEPS/.whole" ]]; then
  FINAL=$DEPS
  DEPS="$FINAL.partial-$$"
  rm -rf "$DEPS"
fi
mkdir -p "$DEPS/src" "$DEPS/obj" "$DEPS/prefix"
fetch_source() {  # PACKAGE: unpacks its source package into $DEPS/src once
  local pkg=$1
  [[ -f "$DEPS/src/$pkg.unpacked" ]] && return
  (cd "$DEPS/src" && apt-get source -qq "$pkg" >/dev/null 2>&1) || {
    # No deb-src entry yet: one that mirrors the distribution's own deb entries.
    if [[ -f /etc/apt/sources.list.d/debian.sources && ! -f /etc/apt/sources.list.d/ironshift-deb-src.sources ]]; then
      log "adding the distribution's source entries"
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        > /etc/apt/sources.list.d/ironshift-deb-src.sources
    elif [[ -f /etc/apt/sources.list ]] && ! grep -q '^deb-src' /etc/apt/sources.list; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/ironshift-deb-src.list
    fi
    apt-get update -qq
    (cd "$DEPS/src" && apt-get source -qq "$pkg" >/dev/null)
  }
  touch "$DEPS/src/$pkg.unpacked"
}
srcdir() { find "$DEPS/src" -maxdepth 1 -type d -name "$1-[0-9]*" | sort | tail -1; }

if [[ ! -f "$DEPS/prefix/lib/libSDL2.a" ]]; then
  fetch_source libsdl2
  log "building SDL2 for the web"
  emcmake cmake -S "$(srcdir libsdl2)" -B "$DEPS/obj/sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS/prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF >/dev/null
  ninja -C "$DEPS/obj/sdl2" -j"$JOBS" install >/dev/null
fi
if [[ ! -f "$DEPS/prefix/lib/libSDL2_mixer.a" ]]; then
  fetch_source libsdl2-mixer
  log "building SDL2_mixer for the web (wave files, and OGG Vorbis with its own decoder)"
  emcmake cmake -S "$(srcdir libsdl2-mixer)" -B "$DEPS/obj/mixer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS/prefix" -DCMAKE_PREFIX_PATH="$DEPS/prefix" -DCMAKE_FIND_ROOT_PATH="$DEPS/prefix" \
    -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON >/dev/null
  ninja -C "$DEPS/obj/mixer" -j"$JOBS" install >/dev/null
fi
if [[ ! -f "$DEPS/bullet/lib/libLinearMath.a" ]]; then
  fetch_source bullet
  log "building Bullet for the web"
  src=$(srcdir bullet)
  emcmake cmake -S "$src" -B "$DEPS/obj/bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF \
    -DBUILD_CLSOCKET=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DUSE_GLUT=OFF \
    -DENABLE_VHACD=OFF -DINSTALL_CMAKE_FILES=OFF >/dev/null
  ninja -C "$DEPS/obj/bullet" -j"$JOBS" BulletDynamics BulletCollision LinearMath >/dev/null
  rm -rf "$DEPS/bullet" && mkdir -p "$DEPS/bullet/include" "$DEPS/bullet/lib"
  (cd "$src/src" && find . -name '*.h' -exec cp --parents {} "$DEPS/bullet/include/" \;)
  cp "$DEPS"/obj/bullet/src/{BulletDynamics,BulletCollision,LinearMath}/lib*.a "$DEPS/bullet/lib/"
fi
if [[ ! -f "$DEPS/sqlite/sqlite3.c" ]]; then
  fetch_source sqlite3
  log "making SQLite's amalgamation"
  mkdir -p "$DEPS/obj/sqlite" "$DEPS/sqlite"
  (cd "$DEPS/obj/sqlite" && "$(srcdir sqlite3)/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  cp "$DEPS/obj/sqlite/sqlite3.c" "$DEPS/obj/sqlite/sqlite3.h" "$DEPS/sqlite/"
fi
if [[ -n "$FINAL" ]]; then
  # Whole: the sources and objects go, the libraries move into place (unless another build got
  # there first).
  rm -rf "$DEPS/src" "$DEPS/obj"
  touch "$DEPS/.whole"
  mkdir -p "$(dirname "$FINAL")"
  if [[ -f "$FINAL/.whole" ]] || ! mv -T "$DEPS" "$FINAL" 2>/dev/null; then rm -rf "$DEPS"; fi
  DEPS=$FINAL
  log "the web libraries are in $DEPS"
fi

# --- npm packages -------------------------------------------------------------------------------
mkdir -p "$DEPS/npm"
if ! cmp -s web/package-lock.json "$DEPS/npm/package-lock.json" || [[ ! -d "$DEPS/npm/node_modules" ]]; then
  log "installing the npm packages of web/package.json"
  cp web/package.json web/package-lock.json "$DEPS/npm/"
  (cd "$DEPS/npm" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

((LIBRARIES_ONLY)) && exit 0

# --- the game -----------------------------------------------------------------------------------
build() {  # FOLDER BUILD_TYPE TESTS TARGET
  # A folder configured on other libraries (another version's) is configured afresh.
  grep -qx "IRONSHIFT_WEB_DEPS:PATH=$DEPS" "$1/CMakeCache.txt" 2>/dev/null || rm -f "$1/CMakeCache.txt" "$1/build.ninja"
  [[ -f "$1/build.ninja" ]] || emcmake cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" \
    -DIRONSHIFT_TESTS="$3" -DIRONSHIFT_BENCH=OFF -DIRONSHIFT_WEB_DEPS="$DEPS" >/dev/null
  if ! cmake --build "$1" --target "$4" -- -j"$JOBS" >"$1/build.log" 2>&1; then
    grep -E 'error|FAILED' "$1/build.log" | head -40
    log "the build failed: $1/build.log"
    return 1
  fi
}
log "building the page"
build build-web MinSizeRel OFF ironshift_web
# The page folder: the page's files and this build's, named by its hash, each compressed too.
read -r version folder < <(node web/stage.mjs build-web/out "$DEPS/npm/node_modules/@recast-navigation" build-web/site)
sizes=""
for f in ironshift.wasm ironshift.data ironshift.js; do
  sizes+=" $f $(( $(stat -c %s "$folder/$f") / 1024 )) KB ($(( $(stat -c %s "$folder/$f.br") / 1024 )) KB brotli);"
done
log "the page is in build-web/site/ (build $version):${sizes%;}"
if ((TESTS)); then
  log "building the unit tests for the web"
  build build-webtests Release ON web_unit_tests
  # The tests that need what node cannot give are disabled by web/targets.cmake.
  log "the unit tests are built; run them under node with: ctest --test-dir build-webtests -j$JOBS"
fi

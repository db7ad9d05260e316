# The web build's libraries, in place of the desktop's packages: SDL2, SDL2_mixer, Bullet and
# SQLite built for WebAssembly by web/build.sh from the distribution's source packages into
# IRONSHIFT_WEB_DEPS, and the header-only libraries copied from the distribution's packages
# (only their own folders: the host's whole include folder does not build for the web).
# Included by the top CMakeLists.txt in place of its find_package block when EMSCRIPTEN is set;
# it defines the same target names.

set(IRONSHIFT_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Libraries built for the web by web/build.sh")
set(WEB_PREFIX "${IRONSHIFT_WEB_DEPS}/prefix")
if(NOT EXISTS "${WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "No web libraries in ${IRONSHIFT_WEB_DEPS}: run web/build.sh, which builds them first")
endif()

# Header-only libraries.
set(WEB_INCLUDE "${CMAKE_BINARY_DIR}/web-include")
foreach(dir glm nlohmann stb)
  if(NOT EXISTS "${WEB_INCLUDE}/${dir}")
    file(COPY "/usr/include/${dir}" DESTINATION "${WEB_INCLUDE}")
  endif()
endforeach()
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm INTERFACE "${WEB_INCLUDE}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${WEB_INCLUDE}")
set(STB_INCLUDE_DIR "${WEB_INCLUDE}/stb")
# tinygltf is one header of the distribution's include folder.
if(NOT EXISTS "${WEB_INCLUDE}/tiny_gltf.h")
  file(COPY /usr/include/tiny_gltf.h DESTINATION "${WEB_INCLUDE}")
endif()
set(TINYGLTF_INCLUDE_DIR "${WEB_INCLUDE}")

# SDL2 and SDL2_mixer (wave files, and OGG Vorbis for the music).
list(APPEND CMAKE_FIND_ROOT_PATH "${WEB_PREFIX}")
find_package(SDL2 2.26 REQUIRED CONFIG)
find_package(SDL2_mixer REQUIRED CONFIG)
add_library(PkgConfig::SDL2_MIXER INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL2_MIXER INTERFACE SDL2_mixer::SDL2_mixer-static)

# Bullet: its three libraries, as the game uses them.
set(WEB_BULLET "${IRONSHIFT_WEB_DEPS}/bullet")
add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_include_directories(PkgConfig::BULLET INTERFACE "${WEB_BULLET}/include")
target_link_libraries(PkgConfig::BULLET INTERFACE
  "${WEB_BULLET}/lib/libBulletDynamics.a" "${WEB_BULLET}/lib/libBulletCollision.a" "${WEB_BULLET}/lib/libLinearMath.a")

# SQLite's amalgamation, single-threaded, without extensions.
add_library(web_sqlite STATIC "${IRONSHIFT_WEB_DEPS}/sqlite/sqlite3.c")
target_include_directories(web_sqlite PUBLIC "${IRONSHIFT_WEB_DEPS}/sqlite")
target_compile_definitions(web_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_MEMSTATUS=0)
target_compile_options(web_sqlite PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS web_sqlite)

# Navigation reaches the WebAssembly build of Recast/Detour on npm through the page's bridge
# (src/platform/web/nav_web.cpp), so there is no library to link.
add_library(recast INTERFACE)

# The whole program: exceptions (the scene loader catches the JSON parser's), a growing heap,
# one thread.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions -sALLOW_MEMORY_GROWTH=1)
# -Wno-restrict is the desktop compiler's; the coroutine header warns of its next version.
add_compile_options(-Wno-unknown-warning-option -Wno-deprecated-experimental-coroutine)

# GoogleTest from the distribution's source package, for the unit tests under node.
if(IRONSHIFT_TESTS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  # Tests run under plain node (emcmake's emulator line adds a flag that node 20 refuses).
  find_program(NODE_EXECUTABLE node REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${NODE_EXECUTABLE}")
  # find_package(GTest) in tests/ finds these targets.
  file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake" "")
endif()

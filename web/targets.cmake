# The web build's own targets, included at the end of the top CMakeLists.txt when EMSCRIPTEN is
# set: navigation through the page's bridge in place of the Recast/Detour library, the page's
# module (ironshift_web: ironshift.js, .wasm and .data with the content, in out/), and the game's
# own command line under node for the tests.

# The web has no GL/glcorearb.h of its own: the renderer's function types come from the
# distribution's header.
if(NOT EXISTS "${WEB_INCLUDE}/GL/glcorearb.h")
  file(COPY /usr/include/GL/glcorearb.h DESTINATION "${WEB_INCLUDE}/GL")
endif()
target_include_directories(ironshift_backend SYSTEM PRIVATE "${WEB_INCLUDE}")

get_target_property(web_platform_sources ironshift_platform SOURCES)
list(FILTER web_platform_sources EXCLUDE REGEX "src/platform/nav\\.cpp$")
list(APPEND web_platform_sources "${CMAKE_SOURCE_DIR}/src/platform/web/nav_web.cpp")
set_property(TARGET ironshift_platform PROPERTY SOURCES ${web_platform_sources})

# The navigation bridge loads before main under node and in the page alike.
set(IRONSHIFT_WEB_NPM "${IRONSHIFT_WEB_DEPS}/npm" CACHE PATH "The npm packages the web build uses")
configure_file("${CMAKE_SOURCE_DIR}/web/nav_bridge.mjs" "${CMAKE_BINARY_DIR}/nav/nav_bridge.mjs" COPYONLY)
set(WEB_NODE_PRE "${CMAKE_BINARY_DIR}/nav/node_pre.js")
file(WRITE "${WEB_NODE_PRE}"
  "Module['navBridge'] = Module['navBridge'] || require('url').pathToFileURL('${CMAKE_BINARY_DIR}/nav/nav_bridge.mjs').href;\n"
  "Module['recastCore'] = Module['recastCore'] || require('url').pathToFileURL('${IRONSHIFT_WEB_NPM}/node_modules/@recast-navigation/core/dist/index.mjs').href;\n")
set(WEB_PRE "${CMAKE_SOURCE_DIR}/web/nav_pre.js")

# SDL's audio calls these from its own JavaScript (the first touch or key resumes the sound).
set(WEB_SDL_JS "${CMAKE_BINARY_DIR}/nav/sdl_js_functions.json")
file(WRITE "${WEB_SDL_JS}" "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

# Programs run by node: the real file system, a synchronous start, the exit code of main.
set(WEB_NODE_LINK -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1
  -sMAX_WEBGL_VERSION=2 "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${WEB_SDL_JS}" "SHELL:--pre-js ${WEB_NODE_PRE}" "SHELL:--pre-js ${WEB_PRE}")
# A shebang line, so that tests start it as they start the desktop game.
file(WRITE "${CMAKE_BINARY_DIR}/nav/shebang.js" "#!/usr/bin/env node\n")
# Programs for node link at -O1, without Binaryen's optimiser: that takes a test program ten times
# as long to link, and node's compiler makes about as fast code of either module.
set(WEB_NODE_LINK_OPT -O1)
target_link_options(ironshift PRIVATE ${WEB_NODE_LINK} ${WEB_NODE_LINK_OPT} "SHELL:--extern-pre-js ${CMAKE_BINARY_DIR}/nav/shebang.js")
add_custom_command(TARGET ironshift POST_BUILD COMMAND chmod +x "$<TARGET_FILE:ironshift>")
set_property(TARGET ironshift APPEND PROPERTY LINK_DEPENDS "${WEB_PRE}")

# The page's module, into out/; web/stage.mjs lays out the page folder around it.
set(WEB_PAGE_LIBRARY "${CMAKE_SOURCE_DIR}/web/page_library.js")
add_executable(ironshift_web src/app/web_main.cpp src/app/web/page.cpp)
target_link_libraries(ironshift_web PRIVATE ironshift_app)
set_target_properties(ironshift_web PROPERTIES OUTPUT_NAME ironshift)
set_target_properties(ironshift_web PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/out")
file(GLOB_RECURSE WEB_CONTENT CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/content/*")
list(FILTER WEB_CONTENT EXCLUDE REGEX "/content/test/")
target_link_options(ironshift_web PRIVATE
  -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -lidbfs.js
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${WEB_SDL_JS}"
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','cwrap','addRunDependency','removeRunDependency','UTF8ToString']"
  "-sEXPORTED_FUNCTIONS=['_main','_ironshift_state','_ironshift_page_hidden','_ironshift_safe_area','_ironshift_touch_count','_ironshift_set_pref','_ironshift_scene','_ironshift_active','_ironshift_object','_ironshift_frames','_ironshift_view_scale','_ironshift_layout']"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content" "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/content/test"
  # The baked walkable meshes are for the native build; the page builds its own.
  "SHELL:--exclude-file *.nav"
  "SHELL:--pre-js ${WEB_PRE}" "SHELL:--js-library ${WEB_PAGE_LIBRARY}")
set_property(TARGET ironshift_web APPEND PROPERTY LINK_DEPENDS "${WEB_PRE}" "${WEB_PAGE_LIBRARY}" ${WEB_CONTENT})

# The unit tests run under node like the command line does (test programs that start the game
# itself run the web build's command line through node).
if(IRONSHIFT_TESTS)
  # Test programs that measure the desktop's own process (glibc's heap statistics) are not built.
  set(WEB_NATIVE_ONLY_TESTS test_monkey)
  get_directory_property(web_test_targets DIRECTORY tests BUILDSYSTEM_TARGETS)
  foreach(t ${web_test_targets})
    if(t IN_LIST WEB_NATIVE_ONLY_TESTS)
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    elseif(t MATCHES "^test_")
      target_link_options(${t} PRIVATE ${WEB_NODE_LINK} ${WEB_NODE_LINK_OPT})
      list(APPEND web_unit_tests ${t})
    endif()
  endforeach()
  # What the unit tests run, without the page (web/build.sh --tests builds this).
  add_custom_target(web_unit_tests)
  add_dependencies(web_unit_tests ${web_unit_tests} ironshift)
  # What node cannot give a test: a window with GL (SDL's offscreen driver, screenshots, pads),
  # SDL's disk audio driver, fork and kill, stderr captured by file descriptor, a file lock held
  # by another process (node's file system takes no locks). Those tests are left out, so that
  # `ctest --test-dir build-webtests` runs all the others. Also the check that the committed font
  # atlas is today's bake: it is the desktop build's bake, which the web build's own does not
  # match byte for byte (the web build reads the committed one as the desktop does).
  set(WEB_SKIPPED_TESTS Render.* OffscreenRender.* ViewRender.* SettingsRun.ShadowsAndRenderScaleChangeThePicture
    FontAtlas.CommittedAtlasIsTheFontsBakeToday
    Gamepad.APadPluggedInWhileTheWindowIsOpenIsHeardAndLetGo Safety.ThePlatformOpenerTakesTheAddressAsOneArgumentWithoutAShell
    Audio.TheMixerPlaysSoundsAndTheEngineHum Audio.AHeadlessRunRecordsSoundsClipsAndEffects
    Volume.VolumeZeroPlaysNothingOnTheDiskDriversRecord Progress.AProcessKilledWhileStoringLeavesTheOldOrTheNewValue
    Progress.TheGameKilledWhileStoringLeavesEachKeyOldOrNew)
  list(JOIN WEB_SKIPPED_TESTS ":" web_skipped)
  # One node start for each program, not one for each test: starting node and compiling the
  # program's module is most of a short test's time. The playthroughs take as long as all the other
  # programs together, so they run as three tests (their level walkthroughs, their chases, the
  # rest), which ctest starts first and spreads over the cores with the others.
  set(WEB_TEST_PARTS_test_playthroughs "Walkthroughs/*" "Chases/*")
  foreach(t ${web_unit_tests})
    set(others "")
    set(runs "")
    foreach(part ${WEB_TEST_PARTS_${t}})
      string(REGEX REPLACE "[^A-Za-z0-9]" "" name "${part}")
      list(APPEND runs "${t}.${name}" "${part}-${web_skipped}")
      string(APPEND others ":${part}")
    endforeach()
    list(APPEND runs "${t}" "-${web_skipped}${others}")
    while(runs)
      list(POP_FRONT runs name filter)
      add_test(NAME ${name} COMMAND ${t} "--gtest_filter=${filter}" WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=offscreen")
      if(WEB_TEST_PARTS_${t})
        set_tests_properties(${name} PROPERTIES COST 100)
      endif()
    endwhile()
  endforeach()
endif()

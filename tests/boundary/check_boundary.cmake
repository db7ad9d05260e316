# The game's side of the engine boundary, checked three ways:
#  1. every gameplay source compiles with what the game target sees (the engine's public headers,
#     the game's own folders, GLM and JSON), and the headers it reads include no SDL, GL, Bullet,
#     Recast or SQLite header and no engine-internal header (src/platform/ outside include/);
#  2. the game library calls no function of those libraries;
#  3. the whole game links into a program (boundary_probe) with the engine and no window library.
# Run by CTest: cmake -DBUILD_DIR= -DSOURCE_DIR= -DCXX= -DNM= -DINCLUDES=a|b -DDEFINES=a|b
#   -DSOURCES=a|b -DGAME_LIB= -DPROBE= -P check_boundary.cmake

string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" defines "${DEFINES}")
string(REPLACE "|" ";" sources "${SOURCES}")
set(flags -std=c++20)
foreach(dir ${includes})
  list(APPEND flags "-I${dir}")
endforeach()
foreach(def ${defines})
  list(APPEND flags "-D${def}")
endforeach()

set(faults "")
set(forbidden_header "/(SDL2|GL|GLES[23]?|KHR|bullet|recastnavigation)/|/(SDL|SDL_[a-z_]+|gl|glext|glcorearb|btBulletDynamicsCommon|btBulletCollisionCommon|Recast|Detour[A-Za-z]*|sqlite3|tiny_gltf|stb_[a-z_]+)\\.h$")
set(internal "${SOURCE_DIR}/src/platform/")
set(public "${SOURCE_DIR}/src/platform/include/")

# 1. Headers.
foreach(src ${sources})
  execute_process(COMMAND ${CXX} ${flags} -M -MT x "${src}" RESULT_VARIABLE rc OUTPUT_VARIABLE deps ERROR_VARIABLE err)
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${src}")
  if(NOT rc EQUAL 0)
    string(REGEX MATCH "[^\n]*(error)[^\n]*" first "${err}")
    string(APPEND faults "${name} does not compile against the public engine: ${first}\n")
    continue()
  endif()
  string(REGEX REPLACE "\\\\\n" " " deps "${deps}")
  string(REGEX REPLACE "^x:" "" deps "${deps}")
  separate_arguments(deps UNIX_COMMAND "${deps}")
  set(bad "")
  foreach(h ${deps})
    cmake_path(NORMAL_PATH h OUTPUT_VARIABLE h)
    if(h MATCHES "${forbidden_header}")
      list(APPEND bad "${h}")
    elseif(h MATCHES "^${internal}" AND NOT h MATCHES "^${public}" AND h MATCHES "\\.h$")
      file(RELATIVE_PATH hn "${SOURCE_DIR}" "${h}")
      list(APPEND bad "the engine-internal ${hn}")
    endif()
  endforeach()
  # The first of them says where the file went wrong; the rest follow from it.
  list(LENGTH bad nbad)
  if(nbad GREATER 0)
    list(GET bad 0 first)
    math(EXPR more "${nbad} - 1")
    string(APPEND faults "${name} reads ${first}")
    if(more GREATER 0)
      string(APPEND faults " (and ${more} more such headers)")
    endif()
    string(APPEND faults "\n")
  endif()
endforeach()

# 2. Symbols the game library needs from elsewhere.
execute_process(COMMAND ${NM} -C -u "${GAME_LIB}" RESULT_VARIABLE rc OUTPUT_VARIABLE syms)
if(NOT rc EQUAL 0)
  string(APPEND faults "nm cannot read ${GAME_LIB}\n")
endif()
string(REPLACE "\n" ";" syms "${syms}")
foreach(line ${syms})
  string(REGEX REPLACE "^ *U " "" sym "${line}")
  if(sym MATCHES "^((vtable|typeinfo|typeinfo name|VTT|construction vtable) for )?(SDL_|Mix_|gl[A-Z]|egl[A-Z]|bt[A-Z]|dt[A-Z]|rc[A-Z]|sqlite3_)")
    string(APPEND faults "the game library calls ${sym}\n")
  endif()
endforeach()

# 3. The whole game linked with the engine alone.
execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target boundary_probe
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "undefined reference to [^\n]*" refs "${out}${err}")
  if(NOT refs)
    string(REGEX MATCHALL "[^\n]*error[^\n]*" refs "${out}${err}")
  endif()
  list(REMOVE_DUPLICATES refs)
  string(REPLACE ";" "\n  " refs "${refs}")
  string(APPEND faults "the game does not link with the engine alone:\n  ${refs}\n")
else()
  execute_process(COMMAND "${PROBE}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(APPEND faults "the linked game does not run: ${out}${err}\n")
  endif()
endif()

if(faults)
  message(FATAL_ERROR "The game reaches past the engine's public interface:\n${faults}")
endif()
list(LENGTH sources n)
message(STATUS "${n} gameplay sources see only the public engine; the game links without SDL or GL")

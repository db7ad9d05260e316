/*
 * Fills the function pointers of Api from the caller's lookup, walking the list that also declares
 * them, and stops at the first one not found.
 */
#include "platform/gl/gl_api.h"

namespace iron::gl {

bool Api::load(void* (*getProc)(const char*), std::string& error) {
#define IRON_GL_LOAD(type, name)                                       \
  name = reinterpret_cast<type>(getProc("gl" #name));                  \
  if (!name) {                                                         \
    error = "the OpenGL function gl" #name " is missing";              \
    return false;                                                      \
  }
  IRON_GL_FUNCTIONS(IRON_GL_LOAD)
#undef IRON_GL_LOAD
  return true;
}

}  // namespace iron::gl

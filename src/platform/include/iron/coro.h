// C++20 coroutines on every toolchain the game builds with: the standard header where the C++
// library has it, otherwise the older experimental header (the web build's library) with its
// names brought into std, so the scheduler is written once against std::.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif

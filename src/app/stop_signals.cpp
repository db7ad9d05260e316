/*
 * The handler only stores the signal's number in g_stop, which stopSignal() hands out; the closing
 * work happens outside it.
 */
#include "app/stop_signals.h"

#include <signal.h>

#include <initializer_list>

namespace app {

namespace {

volatile sig_atomic_t g_stop = 0;

void onStopSignal(int sig) {
  if (g_stop) {
    signal(sig, SIG_DFL);
    // The signal stays blocked until this handler returns; then the restored default action takes
    // it.
    raise(sig);
    return;
  }
  g_stop = sig;
}

}  // namespace

void catchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

int stopSignal() { return g_stop; }

int stopExitCode(int signal) { return signal == SIGINT ? 130 : 0; }

}  // namespace app

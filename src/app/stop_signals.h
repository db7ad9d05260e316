// A run that the system asks to stop (SIGTERM, SIGINT, SIGHUP: a shell's Ctrl-C, a closed
// terminal, a service manager) ends as if the game had quit: the frame in hand finishes, then the
// state file, the recording and the stores are written and closed.
#pragma once

namespace app {

// Catches the three signals from now on. A second one while the run is stopping ends the process
// at once, as the signal would have without the game.
void catchStopSignals();
// The signal that asked the run to stop, or 0.
int stopSignal();
// The exit code of a run stopped by `signal`: 130 for SIGINT, as shells expect; 0 for the others.
int stopExitCode(int signal);

}  // namespace app

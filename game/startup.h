// Start-up and shutdown of the whole program, each in its fixed order; main calls
// start_up first and shut_down last.
#pragma once

// Start-up up to and including the first match set-up. Returns only when everything is
// ready; on a fatal failure it shows its message and exits the process with
// EXIT_STARTUP_FAILED.
void start_up();

// Releases what start_up created, in its fixed order, and ends the process with status 0.
[[noreturn]] void shut_down();

#pragma once
// The process that runs a figure command: the shell under a supervising child process, and the
// wait for it. Used by pyplot::savefig; declared apart so that the tests can see the
// supervisor's own end beside the command's.

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace pyplot_module::detail {

// A figure command that start_command started.
struct command_process {
    pid_t pid = -1;   // the supervisor's, which is also the id of the command's process group
    int report = -1;  // the read end of the supervisor's reports
};

// Starts "/bin/sh -c command" under a supervisor; `mask` is the signal mask that the command
// gets. pid -1 when the shell cannot be started (nothing is left running then). A supervisor that
// ends before it says whether the shell started is returned as started: wait_for then finds no
// word of how the command ended.
command_process start_command(const std::string& command, const sigset_t& mask);

// How the wait for a figure command ended.
struct command_end {
    int stop_signal = 0;        // the held ending signal that came first (the group was stopped), or 0
    bool known = false;         // whether the supervisor told how the shell ended
    int status = 0;             // the shell's wait status, as the supervisor told it
    int supervisor_status = 0;  // the supervisor's own wait status (it ends as the shell ended)
};

// Waits for the supervisor to end, taking the signals of `held` (which the caller holds) one by
// one: SIGCHLD ends a pause of the wait; any other stops the command's process group and ends the
// wait. Then, before it reaps the supervisor, kills whatever is left in the group, so that
// nothing of the command outlives it. Closes command.report. The shell's end is unknown when the
// supervisor ended without telling it (it could not learn it, or was ended from outside) or was
// reaped elsewhere.
command_end wait_for(const command_process& command, const sigset_t& held);

}  // namespace pyplot_module::detail

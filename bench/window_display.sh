# Sourced by the benchmarks that run the program's window (window_idle.sh,
# window_routing.sh): the sequencer VM when this kernel has none, and a private
# virtual X display with Mesa's software OpenGL, the way the smoke test runs it.

# Runs the calling script again inside the sequencer VM (2 vCPUs) when there
# is no /dev/snd/seq here; returns when there is one. The caller's vm_args
# (for example --module options) are handed to the VM tool.
run_in_sequencer_vm_if_needed() {
    [ -e /dev/snd/seq ] && return 0
    local vm=../shared/tools/alsa-vm/run-in-alsa-vm
    [ -x "$vm" ] || vm=../../shared/tools/alsa-vm/run-in-alsa-vm # from a git worktree
    [ -x "$vm" ] || { echo "no ALSA sequencer and no sequencer VM tool ($vm)" >&2; exit 1; }
    exec "$vm" --timeout 7200 ${vm_args[@]+"${vm_args[@]}"} -- "$@"
}

# Hands the named variables that are set in the caller's environment on to
# the VM (vm_args).
pass_set_variables_to_vm() {
    local name
    for name in "$@"; do
        if [ -n "${!name:-}" ]; then vm_args+=(--env "$name"); fi
    done
}

. "$(dirname "${BASH_SOURCE[0]}")/../tests/smoke/xvfb.sh"

# Starts Xvfb on a free display and exports DISPLAY for SDL's X11 driver;
# the display's number is kept in "$1/display", its process id in xvfb_pid.
start_virtual_display() {
    start_xvfb "$1/display" || { xvfb_pid=$xvfb; exit 1; }
    xvfb_pid=$xvfb
    export SDL_AUDIODRIVER=dummy
}

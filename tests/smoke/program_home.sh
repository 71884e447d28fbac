# Sourced by the scripts that run the real program under Xvfb inside the
# sequencer VM (tests/smoke/session_end.sh, tests/smoke/quit_line.sh, bench/rttime_flood.sh,
# bench/unplug_release.sh).

# Skips the calling script, saying why, where the sequencer or one of the
# named tools is missing.
need_sequencer_and() {
    if [ ! -e /dev/snd/seq ]; then
        echo "SKIPPED: needs an ALSA sequencer (run it through scripts/test-smoke)"
        exit 0
    fi
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: needs $tool"; exit 0; }
    done
}

# A fresh data folder under $1: HOME and the XDG folders point into it, no
# update check (no network here), no welcome dialog; `data` names the folder.
use_fresh_data_folder() {
    export HOME="$1/home" XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config"
    data="$XDG_DATA_HOME/Tarnwick"
    mkdir -p "$HOME" "$data"
    printf '{"settings": {"checkForUpdatesOnStartup": false, "hideWelcomeOnStartup": true}}' > "$data/settings.json"
}

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# A virtual X display (its number passed through the file $1) for SDL, with no
# audio device and no session bus; `xvfb` holds its process.
start_virtual_display() {
    start_xvfb "$1"
    export SDL_AUDIODRIVER=dummy
    rm -f "$1"
}

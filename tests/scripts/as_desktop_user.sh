#!/usr/bin/env bash
# scripts/as-desktop-user, which runs the unit tests for scripts/test, on each
# of its branches: on a desktop (DISPLAY set to an X server that wants its
# cookie, a session bus) and without either; as the user running this and,
# as root, as an unprivileged user too; and, only where CI asks for it
# (TARNWICK_TEST_USER, as root), as the user it names. Each time, with a
# command that passes and ones that fail, the script must end with the
# command's status; the command must have had a display it could open; and
# nothing may stay behind: no folder of the script's in the build folder, no
# private X server or bus socket in /tmp, no file given to another owner.
set -uo pipefail
sources="$(cd "$(dirname "$0")/../.." && pwd)"
. "$sources/tests/smoke/xvfb.sh"

scratch="$(mktemp -d)"
public=""
finish() {
    local status=$?
    [ -z "${xvfb:-}" ] || { kill "$xvfb"; wait "$xvfb"; }
    chmod -R u+rwX "$scratch" ${public:+"$public"}
    rm -rf "$scratch" ${public:+"$public"}
    exit "$status"
}
trap finish EXIT

# The desktop's display: one of this test's own that wants its cookie.
start_xvfb "$scratch/display" 640x480 "$scratch/Xauthority" || { echo "FAILED: Xvfb did not start"; exit 1; }
desktop_display=$DISPLAY
failed=0

# run_case AS DISPLAY: as-desktop-user run by AS (me, nobody, ci) with the
# desktop's display and a bus (desktop) or neither (none), once for each
# status the command ends with.
run_case() {
    local as=$1 display=$2 script="$sources/scripts/as-desktop-user" build owner runner=() bus=() want
    local environment=(env -u DISPLAY -u XAUTHORITY -u DBUS_SESSION_BUS_ADDRESS -u SDL_VIDEODRIVER
                       -u TARNWICK_TEST_USER)
    build="$scratch/build-$as-$display"
    case $as in
        me) owner=$(id -un) ;;
        nobody)
            # Somewhere nobody can reach: a copy of the script beside a build
            # folder of theirs, and the display's cookie.
            build="$public/build-$display"
            script="$public/scripts/as-desktop-user"
            owner=nobody
            runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups) ;;
        ci) owner=root; environment+=(TARNWICK_TEST_USER="$ci_user") ;;
    esac
    mkdir -p "$build"
    chown "$owner:" "$build"
    if [ "$display" = desktop ]; then
        local cookie="$scratch/Xauthority"
        if [ "$as" = nobody ]; then
            cookie="$public/Xauthority"
            install -m 600 -o nobody "$scratch/Xauthority" "$cookie"
        fi
        environment+=(DISPLAY="$desktop_display" XAUTHORITY="$cookie")
        bus=(dbus-run-session --)
    fi
    for want in 0 1 3; do
        local name="$as, display $display, command ending with $want" status=0 seen_display seen_bus
        local problems=()
        rm -f "$build/seen"
        # The command notes the display it could open and its bus, and leaves
        # a folder it cannot write in its TMPDIR, as a test might.
        "${environment[@]}" ${runner[@]+"${runner[@]}"} ${bus[@]+"${bus[@]}"} "$script" "$build" sh -c \
            'mkdir -p "$TMPDIR/left/inside" && chmod 500 "$TMPDIR/left" "$TMPDIR/left/inside" &&
             xdotool getdisplaygeometry >/dev/null && echo "$DISPLAY $DBUS_SESSION_BUS_ADDRESS" >"$1"; exit "$2"' \
            _ "$build/seen" "$want" >"$scratch/output" 2>&1 || status=$?
        [ "$status" = "$want" ] || problems+=("ended with $status")
        if [ -s "$build/seen" ]; then
            read -r seen_display seen_bus <"$build/seen"
            seen_bus="${seen_bus#unix:path=}"
            seen_bus="${seen_bus%%,*}"
            if [ "$display" = desktop ]; then
                [ "$seen_display" = "$desktop_display" ] || problems+=("the command had $seen_display, not the desktop's")
            else
                # Its private Xvfb is the only one with its cookie in this build folder.
                ! pgrep -f -- "-auth $build/" >/dev/null || problems+=("its Xvfb was left running")
                [ ! -e "$seen_bus" ] || problems+=("its bus's socket $seen_bus was left")
            fi
        else
            problems+=("the command had no display it could open")
        fi
        [ -z "$(find "$build" -mindepth 1 -name 'desktop-user.*')" ] || problems+=("its folder was left in the build folder")
        [ "$as" = ci ] || [ -z "$(find "$build" ! -user "$owner")" ] || problems+=("a file changed owner")
        if [ ${#problems[@]} -eq 0 ]; then
            echo "ok: $name"
        else
            failed=1
            echo "FAILED: $name: $(IFS=';'; echo "${problems[*]}")"
            sed 's/^/  /' "$scratch/output"
        fi
    done
}

for display in desktop none; do
    run_case me "$display"
done

if [ "$(id -u)" != 0 ]; then
    echo "SKIPPED: the script started by root, and by root as an unprivileged user: this test runs as $(id -un)"
    exit "$failed"
fi

# nobody cannot reach this test's scratch folder below the build folder.
public="$(mktemp -d /tmp/tarnwick-desktop-user.XXXXXX)"
chmod 755 "$public"
mkdir -p "$public/scripts" "$public/tests/smoke"
cp "$sources/scripts/as-desktop-user" "$public/scripts/"
cp "$sources/tests/smoke/xvfb.sh" "$public/tests/smoke/"
for display in desktop none; do
    run_case nobody "$display"
done

ci_user="${TARNWICK_TEST_USER:-}"
if [ -z "$ci_user" ]; then
    echo "SKIPPED: the tests as the user CI asks for (TARNWICK_TEST_USER): not asked for here"
else
    for display in desktop none; do
        run_case ci "$display"
    done
fi
exit "$failed"

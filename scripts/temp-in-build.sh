# Sourced by the test scripts. temp_in_build DIR: everything temporary
# (TMPDIR: the tests' homes, the runtime folders the sound libraries make,
# the fuzzers' work) goes into DIR/tmp, made afresh, and is removed when the
# script ends, which keeps its exit status: nothing is left on the machine
# outside the build folder.
temp_in_build() {
  export TMPDIR="$1/tmp"
  rm -rf "$TMPDIR"
  mkdir -p "$TMPDIR"
  trap 'status=$?; set +e; chmod -R u+rwX "$TMPDIR"; rm -rf "$TMPDIR"; exit "$status"' EXIT
}

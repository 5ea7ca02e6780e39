# Starts a private PulseAudio server with one null sink for tests (no sound device exists on
# build machines). Sets XDG_RUNTIME_DIR and PULSE_SERVER for the caller.
start_test_sound_server() {
    command -v pulseaudio >/dev/null || { echo "[test] pulseaudio missing: sound tests will be skipped" >&2; return 0; }
    # In $TMPDIR (or /tmp), under a name nobody can guess or plant beforehand.
    PELLORA_PULSE_DIR=$(mktemp -d -t pellora-pulse-XXXXXX)
    chmod 700 "$PELLORA_PULSE_DIR"
    export XDG_RUNTIME_DIR="$PELLORA_PULSE_DIR"
    export PULSE_SERVER="unix:$PELLORA_PULSE_DIR/pulse/native"
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n --use-pid-file=yes \
        --load=module-native-protocol-unix \
        --load="module-null-sink sink_name=nullsink" >/dev/null 2>&1 || {
        echo "[test] could not start a PulseAudio server: sound tests will be skipped" >&2
        unset PULSE_SERVER; return 0; }
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    export PELLORA_TEST_SOUND_SERVER=1
}
stop_test_sound_server() {
    [[ -n "${PELLORA_PULSE_DIR:-}" ]] || return 0
    pulseaudio --kill >/dev/null 2>&1 || true
    rm -rf "$PELLORA_PULSE_DIR"
}

# Pieces the bench scripts share; sourced, not run.

# A display of its own under Xvfb (the first free number from 90 up), exported as DISPLAY; the
# EXIT trap stops it and removes the folder "$work".
bench_display() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 720x1280x24 -nolisten tcp >/dev/null 2>&1 &
  bench_xvfb=$!
  trap 'kill "$bench_xvfb" 2>/dev/null; rm -rf "$work"' EXIT
  export DISPLAY=":$n"
  sleep 1
}

# A loopback port no socket uses, in any state, below the ephemeral range, so that none of the
# load generator's own connections holds it (a TIME-WAIT port once kept nginx from binding).
free_port() {
  local p
  for _ in $(seq 100); do
    p=$(shuf -i 20000-32000 -n 1)
    ss -tanH "sport = :$p" | grep -q . || { echo "$p"; return; }
  done
  return 1
}

#!/usr/bin/env bash
# ./dev --print-packages VERB: a quick `./dev run` installs no browser, no
# Emscripten and no test framework, while `./dev test` still installs all
# that its tests use. $1 is ./dev.
set -euo pipefail
dev=$1
fail=0

packages() {
  "$dev" --print-packages "$1" || { echo "FAIL: ./dev --print-packages $1 exited $?"; exit 1; }
}
# expect VERB has|lacks PACKAGE...
expect() {
  local verb=$1 want=$2 list p
  shift 2
  list=$(packages "$verb")
  for p in "$@"; do
    if grep -qxF "$p" <<<"$list"; then
      [ "$want" = has ] || { echo "FAIL: ./dev $verb installs $p"; fail=1; }
    else
      [ "$want" = lacks ] || { echo "FAIL: ./dev $verb does not install $p"; fail=1; }
    fi
  done
}

heavy=(chromium emscripten nodejs node-acorn libgtest-dev libgmock-dev libbenchmark-dev clang
  xvfb lintian)
reader=(build-essential cmake ninja-build pkg-config libsdl2-dev libcli11-dev libpng-dev
  nettle-dev console-setup-linux dpkg-dev)
expect run lacks "${heavy[@]}"
expect run has "${reader[@]}"
expect test has "${reader[@]}" chromium emscripten nodejs node-acorn libgtest-dev libgmock-dev \
  libbenchmark-dev clang xvfb tidy
expect web has "${reader[@]}" emscripten node-acorn nodejs
expect web lacks chromium libgtest-dev
expect fuzz has clang libclang-rt-14-dev libgtest-dev
expect fuzz lacks chromium emscripten
expect package has lintian scdoc
expect package lacks chromium emscripten

# Each package once, and an unknown verb is a usage error.
for verb in setup build run test bench fuzz package web; do
  dups=$(packages "$verb" | sort | uniq -d)
  [ -z "$dups" ] || { echo "FAIL: ./dev $verb lists twice: $dups"; fail=1; }
done
status=0
"$dev" --print-packages no-such-verb >/dev/null 2>&1 || status=$?
[ "$status" = 64 ] || { echo "FAIL: an unknown verb exited $status, not 64"; fail=1; }

[ "$fail" = 0 ] && echo "ok: each verb's packages"
exit "$fail"

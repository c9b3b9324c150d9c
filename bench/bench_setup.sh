# Sourced by the bench/*.sh scripts after setting `target` (a bench_* target): sets `here` (the
# repository's top folder), `build` (the first argument, default build), builds the target
# there, and makes `work`, a scratch folder removed on exit. Not a script of its own.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
ninja -C "$build" "$target" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

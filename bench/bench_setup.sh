# Sourced by the bench/*.sh scripts after setting `target` (a bench_* target): sets `here` (the
# repository's top folder), `build` (the first argument, default build), builds the target
# there, and makes `work`, a scratch folder removed on exit. Not a script of its own.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
ninja -C "$build" "$target" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The kernel levels this processor has, by /proc/cpuinfo (AVX-512: by VPOPCNTDQ, which comes
# with F, BW and VL); the program makes the same choice at start-up.
kernel_levels() {
    local level
    for level in portable avx2 avx512; do
        if [ "$level" = portable ] || grep -qw "$(level_flag "$level")" /proc/cpuinfo; then
            echo "$level"
        fi
    done
}
level_flag() { case $1 in avx2) echo avx2 ;; avx512) echo avx512_vpopcntdq ;; esac; }

# Sourced by the bench/*.sh scripts after setting `target` (a bench_* target): sets `here` (the
# repository's top folder), `build` (the first argument, default build), builds the target
# there, and makes `work`, a scratch folder removed on exit. Not a script of its own.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
ninja -C "$build" "$target" >/dev/null
# The runs happen in a scratch folder: a build folder given relative to where the script was
# started is made absolute first.
build=$(cd "$build" && pwd)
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
# CPU seconds (user + system) of one run of ZEM in the background with the commands given, the
# median of 3 runs.
zem_cpu() {
    for i in 1 2 3; do
        /usr/bin/time -f '%U %S' -o "$work/t.txt" "$build/zem" bground "$1" </dev/null >/dev/null 2>&1
        awk '{ printf "%.3f\n", $1 + $2 }' "$work/t.txt"
    done | sort -n | sed -n 2p
}

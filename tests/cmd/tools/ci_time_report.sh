# The figures scripts/ci-time prints after a run, read from a made-up run folder whose lists
# are long enough that "sort | head" would stop sort mid-write: every list of both builds must
# be printed and the script must end with status 0.
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
run=$PWD/run
rm -rf "$run"
mkdir -p "$run/zem/build/Testing/Temporary" "$run/zem/build-sanitize/Testing/Temporary"
printf '%s\n' "100% tests passed, 0 tests failed out of 5000" \
    "100% tests passed, 0 tests failed out of 5000" >"$run/ci.log"
printf '%s\n' "build 100 180 20" "tests 50 90 10" >"$run/stages.txt"
for b in build build-sanitize; do
    awk 'BEGIN { for (i = 1; i <= 5000; i++) printf "case.number_%05d 1 %d.%02d\n", i, i % 97, i % 100
                 print "---" }' >"$run/zem/$b/Testing/Temporary/CTestCostData.txt"
    awk -v b="$b" 'BEGIN { for (i = 1; i <= 5000; i++) printf "%s room.case_%05d %d.00 0.%02d\n", b, i, i % 89, i % 100 }' \
        >>"$run/test-times.txt"
done
bash "$src/scripts/ci-time" --report "$run" 2 >out.txt
echo "status $?"
grep -c '^20 slowest tests in build ' out.txt
grep -c '^20 slowest tests in build-sanitize ' out.txt
grep -c '^15 command tests of build-sanitize ' out.txt
grep 'all command tests' out.txt
head -4 out.txt

# Kills (KILL) this test's PVM daemon: the pvmd whose environment holds the test's PVM_TMP.
for pid in $(pgrep pvmd); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "PVM_TMP=$PVM_TMP" &&
        kill -9 "$pid"
done
exit 0

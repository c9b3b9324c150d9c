# Runs _blength.run; the timing lines of its commands hold the seconds they took, which are
# whole seconds of the clock (a command may end in the next one), so they are hidden.
set -o pipefail
"$ZEM" bground "log stdout; proc _blength.run; zzz;" </dev/null |
    sed -E 's/^([a-z]+) [0-9]+\.[0-9]{2} secs\. $/\1 (seconds) secs. /'

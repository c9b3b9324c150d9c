# The least steps of sets of ambiguous homology is a lower bound: on small fixtures (among
# them sets where a base group left without a later part was once charged both as a missing
# part and as that part arising), every tree rooted on the outgroup is scored and none is
# shorter than the "N steps is no homoplasy" of "vlinks !". The least steps and shortest
# lengths are the expected output.
export LC_ALL=C
if [ ! -x /usr/bin/python3 ]; then
    echo "skipped: /usr/bin/python3 is missing"
    exit 77
fi
/usr/bin/python3 ambaln_minsteps.py "$ZEM"

# Every refusal of "ccode" and "ckeep", each in a run of its own: a background run shows the
# message and the place, and ends with status 255.
export LC_ALL=C
refuse() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null
    echo "status $?"
}
refuse "ccode;"
refuse "ckeep;"
refuse "ccode !;"
data="proc _ccode.dat;"
refuse "$data ccode /0 1;"
refuse "$data ccode /1001 1;"
refuse "$data ccode =101 1;"
refuse "$data ccode @3 1;"
refuse "$data ccode @ ;"
refuse "$data ccode @seq 1;"
refuse "$data ccode @2 12;"
refuse "$data ccode ^0;"
refuse "$data ccode {x};"
refuse "$data ccode {0 ;"
refuse "$data ccode + x;"
refuse "$data ccode + 20;"

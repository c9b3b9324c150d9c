# The refusals of "taxname /", each in a run of its own: a background run shows the message and
# the place, and ends with status 255.
export LC_ALL=C
refuse() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null
    echo "status $?"
}
refuse "taxname / Quercus 0;"
refuse "taxname +13; proc _edit.dat; taxname / Abcdefghijkl 0; taxname / Abcdefghijklm 1;"
refuse "taxname +12; proc _edit.dat; taxname /* 0;"
refuse "proc _edit.dat; taxname / Fagus 9;"

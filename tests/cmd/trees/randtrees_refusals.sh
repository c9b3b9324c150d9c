# Refusals of "randtrees": no data, no tree count, a polytomy probability above 100, a group
# outside the groups in use, and shuffling while a tree vault is set. Each is a background run
# that ends with status 255 after the message.
export LC_ALL=C
for cmds in 'randtrees 5;' \
    'proc _five.dat; randtrees;' \
    'proc _five.dat; randtrees 5 101;' \
    'proc _five.dat; randtrees =32 5;' \
    'proc _five.dat; randtrees 3; hold 100/10; randtrees /;'; do
    echo "=== $cmds"
    "$ZEM" bground "log stdout; $cmds zzz;" </dev/null
    echo "status $?"
done

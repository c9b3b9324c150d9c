# Refusals of "alltrees": no data, the tree-shape form with more than 29 taxa and a buffer
# that fills up. Each is a background run that ends with status 255 after the message.
export LC_ALL=C
for cmds in 'alltrees;' \
    "xread / 'thirty taxa' 2 30; alltrees *;" \
    'proc _six.dat; hold 20; alltrees;' \
    'proc _six.dat; hold 30; alltrees &;'; do
    echo "=== $cmds"
    "$ZEM" bground "log stdout; $cmds zzz;" </dev/null
    echo "status $?"
done

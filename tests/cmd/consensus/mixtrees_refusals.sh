# Refusals of "mixtrees", before any mix: no trees, no number of mixes, an incomplete
# stabilisation option, too few free slots for the mixes (20 trees with maxtrees 25: three
# stabilisations in cycles of five need 26; 5 sequences need 26), and all taxa left out.
# Each is a background run that ends with status 255 after the message (only the message is
# kept here).
export LC_ALL=C
twenty='hold 25; tread'
for i in $(seq 1 19); do twenty="$twenty (Ant Bee (Cat Dog) Eel) *"; done
twenty="$twenty (Ant Bee (Cat Dog) Eel);"
for cmds in 'mixtrees;' \
    'tread (Ant (Bee Cat) Dog Eel); mixtrees =0;' \
    'tread (Ant (Bee Cat) Dog Eel); mixtrees = ;' \
    'tread (Ant (Bee Cat) Dog Eel); mixtrees =[3];' \
    'tread (Ant (Bee Cat) Dog Eel); mixtrees =[3 5 ;' \
    "$twenty mixtrees =[3 5];" \
    "$twenty mixtrees =5;" \
    'tread (Ant (Bee Cat) Dog Eel); mixtrees / Ant Bee Cat Dog;'; do
    echo "=== ${cmds:0:60}"
    "$ZEM" bground "log stdout; proc _five.dat; $cmds zzz;" </dev/null 2>/dev/null |
        grep -v '^Reading from\|^.five taxa\|^Matrix\|trees read\|^Space for' | sed -n 1p
    echo "status ${PIPESTATUS[0]}"
done

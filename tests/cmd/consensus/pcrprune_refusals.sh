# Refusals of "pcrprune": each option with a value out of range, a terminal or missing node,
# an unknown word or frequency in parentheses, unclosed brackets, inference with majority
# pruning, a taxon both left out and protected (named in the message), and a taxon group out
# of range. Each run ends with status 255 after the message.
source ./_prune_refusal_runs.sh
prune_refusal_runs 'JUMP pcrprune =0;' \
    'JUMP pcrprune :101;' \
    'JUMP pcrprune >0;' \
    'JUMP pcrprune [3];' \
    'JUMP pcrprune [9;' \
    'JUMP pcrprune [12];' \
    'JUMP pcrprune (most);' \
    'JUMP pcrprune (maj 40);' \
    'JUMP pcrprune (maj 60;' \
    'JUMP pcrprune & (maj);' \
    'JUMP pcrprune / Hen \ Hen;' \
    'JUMP pcrprune 0. >32;'

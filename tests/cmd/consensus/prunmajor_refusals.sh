# Refusals of "prunmajor": no trees, a zero count of scores, a zero cost of removals outside a
# group, a tree number out of range, a taxon both left out and protected (named in the
# message), and a taxon group out of range. Each run ends with status 255 after the message.
source ./_prune_refusal_runs.sh
prune_refusal_runs 'prunmajor 0;' \
    'JUMP prunmajor =0 0;' \
    'JUMP prunmajor [2 0;' \
    'JUMP prunmajor 9;' \
    'JUMP prunmajor 0 / / 7 \ 7;' \
    'JUMP prunmajor 0 >32;'

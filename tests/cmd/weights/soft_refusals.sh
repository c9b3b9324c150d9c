# Soft polytomies refuse step-matrix characters: "scores !" and "fit !" stop before any tree is
# scored, and so does a step-matrix character that is not active. A background run shows the
# message and the place, and ends with status 255.
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _soft.dat; proc _soft_trees.run; $case zzz;" \
        </dev/null | sed '1,/^4 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
ccode ( 2; scores !;
ccode ( 2; fit ! 1;
ccode ( ] 2; scores !;
CASES

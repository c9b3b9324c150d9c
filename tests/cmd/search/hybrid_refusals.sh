# What "hybrid" refuses: one tree in the list, three trees, an empty buffer; a buffer with a
# single free slot (both hybrids must be stored before anything is completed); a tree without
# groups besides the root; a tree to complete lacking the outgroup; completion under
# constraints; incomplete trees whose pieces share no taxon (the search for a pair of pieces
# must give up, not run for ever; one shared taxon is enough here), also with five taxa, where a
# pair of pieces sharing no taxon passes the size limits. Each case alone after the mites data
# (a background run ends at the first error).
source ./_mites_cases.sh
run_mites_cases <<'CASES'
hybrid 0 1;
rseed 1; mult=wagner replications 3 keepall; hybrid 0;
rseed 1; mult=wagner replications 3 keepall; hybrid 0 1 2;
rseed 1; mult=wagner replications 3 keepall; hold 4; hybrid 0 1;
tread (0 1 2 3 4 5 6 7 8 9 10 11) * (0 (1 (2 (3 (4 (5 (6 (7 (8 (9 (10 11))))))))))); hybrid 0 1;
tread (1 (2 3)); hybrid*0;
tread (0 (1 (2 3))); force -[0 1]; constrain=; hybrid*0;
tread (0 (1 (2 3))); hybrid+0; length;
tread (0 (1 2)) * (0 (3 4)); hybrid 0 1;
tread (0 (1 2)) * (0 (1 4)); hybrid 0 1;
xread 5 5 a 00000 b 10000 c 11000 d 11100 e 11110; tread (a (b c)) * (a (d e)); hybrid -0 1;
CASES

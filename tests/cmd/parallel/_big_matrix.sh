# Sourced by the tests of a task's arena too small for its data: big_matrix FILE writes a DNA
# matrix of 50 taxa and 20,000 characters (about a megabyte of cells).
big_matrix() {
    awk 'BEGIN { print "nstates dna;\nxread\n20000 50"
                 for (t = 0; t < 50; t++) {
                     row = ""
                     for (c = 0; c < 20000; c++)
                         row = row substr("ACGT", (c * (t + 3) + t) % 4 + 1, 1)
                     print "t" t, row
                 }
                 print ";\nproc/;" }' >"$1"
}

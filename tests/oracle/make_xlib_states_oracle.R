# The sets that states(p, T) of the script library must copy for the internal nodes of the
# three binary trees of the non-additive Asher 2005 matrix (xlib_states.tsv), read by
# tests/cmd/cscript/xlib54a_oracle.sh: phangorn's most parsimonious reconstruction sets
# (ancestral.pars, type "MPR"), one line per tree, internal node and character: the tree
# (from 0), the node's taxa (numbers from 0, in the order of the matrix, joined by ","), the
# character and the set as a bit set (bit s for state s). Run from the repository's top
# folder:  Rscript tests/oracle/make_xlib_states_oracle.R
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "oracle_common.R"))

m <- read_native_phydat(file.path(here, "fullopt_asher_nonadditive.dat"), FALSE)
trees <- read.tree(file.path(here, "fullopt_asher_nonadditive.tre"))[1:3]
index <- attr(m$data, "index")
out <- character(0)
for (t in seq_along(trees)) {
    tr <- trees[[t]]
    tr$tip.label <- as.character(tr$tip.label)
    stopifnot(is.binary(tr), is.rooted(tr))
    anc <- ancestral.pars(tr, m$data, type = "MPR")
    ntip <- length(tr$tip.label)
    for (node in (ntip + 1):(ntip + tr$Nnode)) {
        below <- tr$tip.label[unlist(Descendants(tr, node, "tips"))]
        key <- paste(sort(match(below, m$names) - 1), collapse = ",")
        probs <- anc[[node]]
        letters_of <- attr(m$data, "levels")
        for (c in seq_along(index)) {
            row <- probs[index[c], ]
            states <- match(letters_of[row > 0], LETTERS) - 1
            states <- states[!is.na(states)]
            out <- c(out, paste(t - 1, key, c - 1, sum(2^states), sep = "\t"))
        }
    }
}
writeLines(out, file.path(here, "xlib_states.tsv"))

# Expected values of the script library's scores, steps, tree distances and group frequencies
# (cscript_values.tsv), read by tests/cmd/cscript/xlib_oracle.sh. Run from the repository's
# top folder:  Rscript tests/oracle/make_cscript_values_oracle.R
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "oracle_common.R"))

out <- character(0)
put <- function(...) out <<- c(out, paste(..., sep = "\t"))

# ---- scores: the non-additive matrix of Asher 2005, unit weights, its three binary trees ----
m <- read_native_phydat(file.path(here, "fullopt_asher_nonadditive.dat"), FALSE)
trees <- read.tree(file.path(here, "fullopt_asher_nonadditive.tre"))[1:3]
minmax <- read.table(file.path(here, "minmax_asher2005.tsv"), header = TRUE)
index <- attr(m$data, "index")
k <- 3
for (t in seq_along(trees)) {
    tr <- trees[[t]]
    tr$tip.label <- as.character(tr$tip.label)
    steps <- parsimony(tr, m$data, method = "fitch", site = "site")[index]
    extra <- steps - minmax$min
    put("length", t - 1, -1, sprintf("%.6f", sum(steps)))
    put("homo", t - 1, -1, sprintf("%.6f", sum(extra)))
    put("fit", t - 1, -1, sprintf("%.6f", sum(extra / (k + extra))))
    for (c in seq_along(steps)) {
        put("length", t - 1, c - 1, sprintf("%.6f", steps[c]))
        put("fit", t - 1, c - 1, sprintf("%.6f", extra[c] / (k + extra[c])))
    }
}
put("minsteps", 0, -1, sprintf("%.6f", sum(minmax$min)))
put("maxsteps", 0, -1, sprintf("%.6f", sum(minmax$max)))

# ---- Robinson-Foulds distances on comparison set 2 (all trees on the same taxa, rooted on t0) --
set <- read.tree(file.path(here, "compare_2.tre"))
ntax <- length(set[[1]]$tip.label)
for (i in seq_along(set)) for (j in seq_along(set)) {
    if (i == j) next
    u <- RF.dist(set[[i]], set[[j]], rooted = FALSE)
    r <- RF.dist(set[[i]], set[[j]], rooted = TRUE)
    put("rfdist", i - 1, j - 1, sprintf("%.6f", u / (2 * ntax - 6)))
    put("rrfdist", i - 1, j - 1, sprintf("%.6f", r / (2 * ntax - 4)))
}

# ---- group frequencies (ape's prop.clades): the groups of tree 0 among all the trees, and the
# groups of the majority-rule consensus of trees 0, 1 and 4, each as its sorted taxa ----
clade_of <- function(tr, node) paste(sort(extract.clade(tr, node)$tip.label), collapse = " ")
rooted_set <- lapply(set, function(tr) root(tr, "t0", resolve.root = TRUE))
first <- rooted_set[[1]]
counts <- prop.clades(first, rooted_set, rooted = TRUE)
for (node in (ntax + 2):(ntax + first$Nnode)) {
    put("gfreq", 0, clade_of(first, node), floor(100 * counts[node - ntax] / length(set)))
}
some <- rooted_set[c(1, 2, 5)]
cons <- root(consensus(some, p = 0.5, rooted = TRUE), "t0", resolve.root = TRUE)
counts <- prop.clades(cons, some, rooted = TRUE)
for (node in (ntax + 2):(ntax + cons$Nnode)) {
    if (length(extract.clade(cons, node)$tip.label) == ntax - 1) next
    put("freqlist", -1, clade_of(cons, node), floor(100 * counts[node - ntax] / length(some)))
}

writeLines(out, file.path(here, "cscript_values.tsv"))

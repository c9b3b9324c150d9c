# Makes the expected differences of sector scores for the test SectorOracle
# (tests/unit/engine/sector_pack_test.cpp): on five matrices of the full-optimization oracle,
# fixed subsets of at most half the taxa and pairs of random binary trees on each subset; the
# expected value is the length of the first tree less the length of the second, every
# character of weight 1 (whatever weights the matrix file sets).
# Run only when regenerating, from the repository's top folder (after make_fullopt_oracle.R,
# whose matrices it reads):
#   Rscript tests/oracle/make_sector_oracle.R
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Lengths are phangorn's, character by character on the subset's taxa: fitch() for the
# non-additive cases, sankoff() with |i - j| costs for the additive one and with the cases'
# symmetric step matrices (oracle_common.R) for the other two.
#
# sector_subsets.tsv: case, taxa (data-set numbers, from 0, comma separated; position i in
# the list is sector terminal i), tree_a and tree_b (Newick, tips labelled by sector terminal
# numbers), diff (length of tree_a less length of tree_b).
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))

out <- "tests/oracle"
set.seed(20261213)

# Per case: whether its cells are DNA, and the cost of character c (NULL: unit costs, fitch).
cases <- list(
    asher_nonadditive = list(dna = FALSE, cost = function(c) NULL),
    zilla_nonadditive = list(dna = TRUE, cost = function(c) NULL),
    asher_additive = list(dna = FALSE, cost = function(c) linear_costs(10)),
    oleary_sankoff = list(dna = FALSE,
                          cost = function(c) if (c <= 6) oleary_costs3 else oleary_costs4),
    dikow_cstree = list(dna = FALSE, cost = function(c) dikow_state_tree_costs)
)

tree_length <- function(tree, sets, case) {
    nc <- length(sets[[1]])
    total <- 0
    for (c in seq_len(nc)) {
        tipsets <- setNames(column(sets, c), as.character(seq_along(sets) - 1))
        cost <- case$cost(c)
        if (is.null(cost)) {
            present <- unlist(tipsets)
            nstates <- if (length(present)) max(present) + 1 else 1
            total <- total + phangorn_length(tree, tipsets, NULL, max(nstates, 2), TRUE)
        } else {
            total <- total + phangorn_length(tree, tipsets, t(cost), nrow(cost), FALSE)
        }
    }
    total
}

rows <- NULL
for (name in names(cases)) {
    case <- cases[[name]]
    m <- read_native_rows(file.path(out, paste0("fullopt_", name, ".dat")))
    all <- as_sets(m, case$dna)
    ntax <- length(all)
    for (n in unique(c(4, ntax %/% 4, ntax %/% 2))) {
        taxa <- sort(sample(seq_len(ntax), n)) - 1
        # The subset's rows, sector terminal i being taxon taxa[i].
        sets <- all[taxa + 1]
        labels <- as.character(seq_len(n) - 1)
        pair <- lapply(1:2, function(i) {
            t <- rtree(n, tip.label = sample(labels))
            t$edge.length <- NULL
            t
        })
        lengths <- vapply(pair, tree_length, 0, sets = sets, case = case)
        rows <- rbind(rows, data.frame(case = name, taxa = paste(taxa, collapse = ","),
                                       tree_a = write.tree(pair[[1]]),
                                       tree_b = write.tree(pair[[2]]),
                                       diff = lengths[1] - lengths[2]))
        cat(name, ": ", n, " taxa, lengths ", lengths[1], " and ", lengths[2], "\n", sep = "")
    }
}
write.table(rows, file.path(out, "sector_subsets.tsv"), sep = "\t", quote = FALSE,
            row.names = FALSE)

# Makes the best fits and the optimal trees under implied weighting of four small matrices, for
# the test ExactSearchImpliedOracle (unit_search): bremer_mites7.dat and bremer_primates8.dat
# (written by make_bremer_oracle.R) and two 8-taxon parts of search_mites.dat and
# search_asher12.dat, written here as ienum_iw_mites8.dat (many optimal trees under implied
# weighting, fewer than under equal weights) and ienum_iw_asher8.dat (under k = 1 the optimal
# tree is none of the shortest trees).
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_ienum_iw_oracle.R
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Every unrooted binary tree of the taxa (phangorn's allTrees) is scored site by site by Fitch
# parsimony (unordered characters, "?" and "-" missing, sets as polymorphisms; parsimony(...,
# site = "site")). A character with s steps and minimum m (the exact minimum of
# exact_lower_bound in oracle_common.R) has h = s - m extra steps and adds h / (k + h) to the
# score (all weights 1). The optimal trees are those whose score is within 1e-9 of the least;
# a range case keeps those within a margin (the script stops if a score lies within 1e-6 of
# the limit).
# Writes ienum_iw.tsv: per matrix, concavity and margin (0: optimal trees only) a line "case
# MATRIX K MARGIN SCORE N", then N lines "tree MATRIX K MARGIN CLADES", the clades of a tree
# rooted on the first taxon (see clade_keys in oracle_common.R).
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))
out <- "tests/oracle"

# Taxa (from 0) of a native matrix written again as a matrix of its own.
write_part <- function(from, to, title, taxa) {
    m <- read_native_rows(file.path(out, from))
    rows <- paste(m$names[taxa + 1], apply(m$cells[taxa + 1, , drop = FALSE], 1, paste,
                                           collapse = ""))
    writeLines(c("nstates 16;", "xread", paste0("'", title, "'"),
                 paste(ncol(m$cells), length(taxa)), rows, ";", "proc/;"), file.path(out, to))
}
write_part("search_mites.dat", "ienum_iw_mites8.dat",
           "Mites, taxa 0 1 2 4 5 7 8 9 of search_mites.dat", c(0, 1, 2, 4, 5, 7, 8, 9))
write_part("search_asher12.dat", "ienum_iw_asher8.dat",
           "Asher 2005, taxa 0 1 2 3 5 6 8 11 of search_asher12.dat", c(0, 1, 2, 3, 5, 6, 8, 11))

cases <- list(
    list("bremer_mites7.dat", "mites7", FALSE, list(c(1, 0), c(3, 0), c(10, 0))),
    list("ienum_iw_mites8.dat", "mites8", FALSE, list(c(1, 0), c(3, 0), c(10, 0), c(3, 0.45))),
    list("ienum_iw_asher8.dat", "asher8", FALSE, list(c(1, 0), c(3, 0), c(10, 0))),
    list("bremer_primates8.dat", "primates8", TRUE, list(c(3, 0))))
lines <- character(0)
for (case_def in cases) {
    name <- case_def[[2]]
    m <- read_native_phydat(file.path(out, case_def[[1]]), case_def[[3]])
    nm <- m$names
    trees <- allTrees(length(nm), rooted = FALSE, tip.label = nm)
    minima <- exact_lower_bound(m$data)
    w <- attr(m$data, "weight")
    steps <- vapply(trees, function(tr) parsimony(tr, m$data, site = "site"), numeric(length(w)))
    extra <- steps - minima
    stopifnot(all(extra >= 0))
    for (km in case_def[[4]]) {
        k <- km[1]
        margin <- km[2]
        fits <- colSums(w * extra / (k + extra))
        opt <- min(fits)
        if (margin > 0) stopifnot(all(abs(fits - opt - margin) > 1e-6))
        best <- which(fits <= opt + margin + 1e-9)
        lines <- c(lines, sprintf("case\t%s\t%g\t%g\t%.10f\t%d", name, k, margin, opt,
                                  length(best)))
        for (b in best) lines <- c(lines, sprintf("tree\t%s\t%g\t%g\t%s", name, k, margin,
                                                  clade_keys(trees[[b]], nm)))
        shortest <- colSums(w * steps)
        cat(sprintf("%-10s k %2g margin %g: score %.6f, %d trees (%d of them shortest)\n", name,
                    k, margin, opt, length(best), sum(shortest[best] == min(shortest))))
    }
}
writeLines(lines, file.path(out, "ienum_iw.tsv"))

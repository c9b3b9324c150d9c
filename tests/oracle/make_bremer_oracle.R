# Makes the expected Bremer supports of small matrices cut from the corpus, every tree scored, for
# the tests BremerOracle (unit_consensus).
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_bremer_oracle.R /work/shared/data
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Every character is unordered, of weight 1; "?", "-" and "n" are missing; polymorphisms and
# IUPAC codes are sets of states (Fitch). For every unrooted binary tree of the taxa (phangorn's
# allTrees), the steps of every character come from parsimony(..., site = "site"); the groups of
# a tree are its clades when rooted on the first taxon (ZEM's outgroup), those of two taxa up
# to all but two. Writes, for every matrix <name>:
#   bremer_<name>.dat    the matrix;
#   bremer_<name>.tsv    "trees N", "optimum L", then one line per group of the strict
#                        consensus of the shortest trees: a kind, its value, its taxa (numbered
#                        from 0). Kinds:
#     abs   absolute support: the shortest tree lacking the group, less the optimum;
#     rel   relative support ("bsupport ["): the least RFD of a longer tree lacking the group;
#     relin the same over the trees no longer than the group's absolute support ("]");
#     comb  combined support "&0.36*1": 100 (0.64 R / 100)^(1 / A) over those same trees;
#     alt   combined support "|": 100 (1 - (1 - 0.36 R / 100)^A) over those trees;
#   and one line "exact A taxa" for every group of every shortest tree: its absolute support.
# RFD of a longer tree T: the largest over the shortest trees O of the rounded percentage
# 100 (F - C) / F, F the steps T has more than O (summed over the characters where it has more),
# C those it has fewer: the integer part of 1000 (F - C) / F, plus 5, integer-divided by 10,
# and 1 when that is 0.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))

shared <- shared_data()
out <- "tests/oracle"

read_sequences <- function(file) {
    seqs <- read.nexus.data(file)
    list(names = names(seqs), cells = do.call(rbind, lapply(seqs, tolower)))
}

cut_matrix <- function(m, taxa, sites = NULL) {
    if (is.null(sites)) sites <- seq_len(ncol(m$cells))
    list(names = m$names[taxa], cells = m$cells[taxa, sites, drop = FALSE])
}

rfd_percent <- function(f, cn) {
    r <- trunc(1000 * ((f - cn) / f))
    r <- (r + 5) %/% 10
    if (r == 0) 1 else r
}

clade_key <- function(taxa) paste(sort(taxa), collapse = " ")

make_oracle <- function(name, title, m, dna) {
    n <- nrow(m$cells)
    sets <- letter_sets(m, dna)
    write_native_matrix(file.path(out, paste0("bremer_", name, ".dat")), title, m$names, sets,
                        dna)
    view <- user_phydat(m$names, sets, function(tokens, levels)
        c(levels, setdiff(sort(unique(as.vector(tokens))), c(levels, "?")), "?"))
    data <- view$data
    index <- attr(data, "index")
    trees <- allTrees(n, rooted = FALSE, tip.label = m$names)
    steps <- t(vapply(trees, function(tr) parsimony(tr, data, site = "site")[index],
                      numeric(ncol(m$cells))))
    len <- rowSums(steps)
    opt <- min(len)
    d <- len - opt
    # Clades of every tree rooted on the first taxon, as keys of ZEM's taxon numbers.
    clades <- lapply(trees, function(tr) {
        r <- root(tr, outgroup = m$names[1], resolve.root = TRUE)
        parts <- prop.part(r)
        labels <- attr(parts, "labels")
        keys <- character(0)
        for (p in parts) {
            if (length(p) < 2 || length(p) > n - 2) next
            keys <- c(keys, clade_key(match(labels[p], m$names) - 1))
        }
        keys
    })
    optimal <- which(d == 0)
    strict <- Reduce(intersect, clades[optimal])
    rfd <- rep(NA, length(trees))
    for (t in which(d > 0)) {
        best <- -Inf
        for (o in optimal) {
            diff <- steps[t, ] - steps[o, ]
            f <- sum(diff[diff > 0])
            cn <- -sum(diff[diff < 0])
            if (f > cn) best <- max(best, rfd_percent(f, cn))
        }
        rfd[t] <- best
    }
    lines <- c(sprintf("trees %i", length(trees)), sprintf("optimum %i", opt))
    x <- 0.36
    for (g in strict) {
        lacking <- which(!vapply(clades, function(k) g %in% k, TRUE))
        a <- min(d[lacking])
        within <- lacking[d[lacking] <= a]
        r <- min(rfd[lacking])
        rin <- min(rfd[within])
        comb <- min(100 * (rfd[within] / 100 * (1 - x))^(1 / a))
        alt <- min(100 * (1 - (1 - rfd[within] / 100 * (1 - x))^a))
        lines <- c(lines, sprintf("abs %d %s", a, g), sprintf("rel %d %s", r, g),
                   sprintf("relin %d %s", rin, g), sprintf("comb %.12g %s", comb, g),
                   sprintf("alt %.12g %s", alt, g))
    }
    for (g in sort(unique(unlist(clades[optimal])))) {
        lacking <- which(!vapply(clades, function(k) g %in% k, TRUE))
        lines <- c(lines, sprintf("exact %d %s", min(d[lacking]), g))
    }
    writeLines(lines, file.path(out, paste0("bremer_", name, ".tsv")))
    cat(sprintf("%-10s %i taxa, %i characters, %i trees, optimum %i (%i shortest), %i groups\n",
                name, n, ncol(m$cells), length(trees), opt, length(optimal), length(strict)))
}

corpus <- file.path(shared, "corpus")
make_oracle("mites7", "Mites, taxa 1-7, from the corpus (morpho/mites.nex)",
            cut_matrix(read_nexus_rows(file.path(corpus, "morpho/mites.nex")), 1:7), FALSE)
make_oracle("asher8", "Asher 2005, taxa 1-8, from the corpus (morpho/Asher2005.nex)",
            cut_matrix(read_nexus_rows(file.path(corpus, "morpho/Asher2005.nex")), 1:8), FALSE)
make_oracle("primates8", "Primates, taxa 1-8, sites 1-300, from the corpus (nexus/primates.nex)",
            cut_matrix(read_sequences(file.path(corpus, "nexus/primates.nex")), 1:8, 1:300), TRUE)

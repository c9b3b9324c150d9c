# Makes the expected state sets, synapomorphies and common synapomorphies of character maps, for
# the test MapsOracle (tests/unit/display/maps_oracle_test.cpp). For two corpus matrices that
# phangorn reads as ZEM does (gaps as missing), from the binary tree rooted at the matrix's first
# taxon of reports_<case>.tre (make_reports_oracle.R) and two trees a few NNI moves away from it,
# rooted the same way:
# - maps_<case>.tre: the three trees, tips written as taxon numbers from 0 (matrix order);
# - maps_<case>.tsv, one row per node or branch, the taxa below it (numbers joined by ","):
#   "set", tree, node: every character's most parsimonious state set there (ancestral.pars,
#     type "MPR"), as its state symbols, characters separated by blanks (internal nodes);
#   "change", tree, node: the characters (from 0) whose sets at the node (at a tip its observed
#     cell) and at its ancestor share no state, "." when none;
#   "common", node: for each node but the root of the strict consensus of the three trees
#     (ape's consensus, rooted), the characters that change on the branch above that group in
#     every tree;
#   "superset", node: for each internal node of the consensus, every character's union of the
#     sets that the node holding the same group has in the three trees.
# Run from the repository's top folder (R, ape and phangorn from Debian: r-cran-phangorn):
#     Rscript tests/oracle/make_maps_oracle.R
suppressMessages(library(phangorn))
corpus <- "tests/data/corpus"
out <- "tests/oracle"
cases <- list(list("mites", "morpho/mites.nex", "STANDARD"),
              list("dna", "nexus/dna.nex", "DNA"))

for (k in cases) {
    name <- k[[1]]
    x <- read.phyDat(file.path(corpus, k[[2]]), format = "nexus", type = k[[3]])
    names(x) <- as.character(seq_along(x) - 1)
    levels <- attr(x, "levels")
    contrast <- attr(x, "contrast") > 0
    index <- attr(x, "index")
    nchar <- length(index)
    base <- read.tree(file.path(out, paste0("reports_", name, ".tre")))[[2]]
    trees <- list(base)
    for (seed in 1:2) {
        set.seed(seed)
        t <- root(rNNI(base, moves = 2), "0", resolve.root = TRUE)
        stopifnot(is.binary(t), RF.dist(t, base) > 0)
        trees[[length(trees) + 1]] <- t
    }
    ntip <- length(x)
    # Per tree: the sets of every node (characters x levels, logical) keyed by the taxa below.
    key_of <- function(t, v) {
        below <- if (v <= ntip) t$tip.label[v] else t$tip.label[Descendants(t, v, "tips")[[1]]]
        paste(sort(as.integer(below)), collapse = ",")
    }
    rows <- character(0)
    sets_by_tree <- list()
    changes_by_tree <- list()
    for (i in seq_along(trees)) {
        t <- trees[[i]]
        anc <- ancestral.pars(t, x, type = "MPR")
        sets <- function(v) {
            if (v <= ntip) return(contrast[x[[t$tip.label[v]]][index], , drop = FALSE])
            (anc[[v]] > 0)[index, , drop = FALSE]
        }
        node_sets <- list()
        for (v in (ntip + 1):(ntip + t$Nnode)) {
            s <- sets(v)
            stopifnot(!s[, levels == "-"] | rowSums(s) == length(levels))
            node_sets[[key_of(t, v)]] <- s
            text <- apply(s, 1, function(r) paste(levels[r], collapse = ""))
            rows <- c(rows, sprintf("set\t%d\t%s\t%s", i - 1, key_of(t, v),
                                    paste(text, collapse = " ")))
        }
        changes <- list()
        for (e in seq_len(nrow(t$edge))) {
            a <- t$edge[e, 1]
            v <- t$edge[e, 2]
            changed <- which(rowSums(sets(a) & sets(v)) == 0) - 1
            changes[[key_of(t, v)]] <- changed
            rows <- c(rows, sprintf("change\t%d\t%s\t%s", i - 1, key_of(t, v),
                                    if (length(changed)) paste(changed, collapse = " ") else "."))
        }
        sets_by_tree[[i]] <- node_sets
        changes_by_tree[[i]] <- changes
    }
    cons <- consensus(trees, p = 1, rooted = TRUE)
    for (v in c(seq_len(ntip), ntip + seq_len(cons$Nnode))) {
        key <- key_of(cons, v)
        if (v > ntip) {
            union <- Reduce(`|`, lapply(sets_by_tree, function(s) s[[key]]))
            text <- apply(union, 1, function(r) paste(levels[r], collapse = ""))
            rows <- c(rows, sprintf("superset\t%s\t%s", key, paste(text, collapse = " ")))
        }
        if (v == ntip + 1) next
        common <- Reduce(intersect, lapply(changes_by_tree, function(ch) ch[[key]]))
        rows <- c(rows, sprintf("common\t%s\t%s", key,
                                if (length(common)) paste(common, collapse = " ") else "."))
    }
    writeLines(rows, file.path(out, paste0("maps_", name, ".tsv")))
    numbered <- sapply(trees, function(t) write.tree(t))
    writeLines(numbered, file.path(out, paste0("maps_", name, ".tre")))
    cat(name, ":", ntip, "taxa,", nchar, "characters, consensus of", cons$Nnode, "nodes\n")
}

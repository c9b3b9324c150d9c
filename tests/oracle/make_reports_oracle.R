# Makes the expected per-character steps and minimum branch lengths of the corpus matrices that
# phangorn reads as ZEM does (tests/data/corpus, MANIFEST.tsv: "reads it, same score"; the two
# largest left out), for the test ReportsOracle (tests/unit/display/reports_oracle_test.cpp).
# For each matrix, from its reference tree NAME.phangorn_ra_seed1.tre:
# - reports_<case>.tre: the tree as it is, then the tree made binary (multi2di, seed 1) and
#   rooted at the matrix's first taxon, tips written as taxon numbers from 0 (matrix order);
# - reports_<case>.tsv: "site", the character (from 0) and its steps on the first tree
#   (parsimony(site = "site"), unordered, unit costs); "branch", the taxa below a node of the
#   binary tree (numbers joined by ",") and the number of characters whose most parsimonious
#   state sets (ancestral.pars type "MPR"; the observed cell at a tip) share no state at the
#   node and its ancestor.
# Run from the repository's top folder (R and phangorn from Debian: r-cran-phangorn):
#     Rscript tests/oracle/make_reports_oracle.R
suppressMessages(library(phangorn))
corpus <- "tests/data/corpus"
out <- "tests/oracle"
cases <- list(
    list("mites", "morpho/mites.nex", "nexus", "STANDARD"),
    list("humanchimp", "nexus/humanChimpSNP.nex", "nexus", "STANDARD"),
    list("primates", "nexus/primates.nex", "nexus", "DNA"),
    list("dna", "nexus/dna.nex", "nexus", "DNA"),
    list("mp_analysis", "nexus/MP_analysis.nex", "nexus", "DNA"),
    list("zakon", "nexus/zakonEtAl2006.11tax.nex", "nexus", "DNA"),
    list("woodmouse", "fasta/woodmouse.fasta", "fasta", "DNA"),
    list("h3n2", "fasta/H3N2_NA_20.fasta", "fasta", "DNA"),
    list("shankarappa", "nexus/Shankarappa.Patient9.nex", "nexus", "DNA"),
    list("caenophidia", "fasta/caenophidia_mos.chars.fasta", "fasta", "AA"))

# A tip's set of states: the rows of the contrast its code stands for.
tip_sets <- function(x, i) attr(x, "contrast")[x[[i]], , drop = FALSE] > 0

for (k in cases) {
    name <- k[[1]]
    file <- file.path(corpus, k[[2]])
    x <- read.phyDat(file, format = k[[3]], type = k[[4]])
    stem <- sub("\\.[^.]*$", "", file)
    tree <- read.tree(paste0(stem, ".phangorn_ra_seed1.tre"))
    tree$edge.length <- NULL
    index <- attr(x, "index")
    weight <- attr(x, "weight")
    steps <- parsimony(tree, x, site = "site")[index]
    stopifnot(sum(steps) == parsimony(tree, x))
    set.seed(1)
    binary <- multi2di(root(tree, names(x)[1], resolve.root = TRUE))
    anc <- ancestral.pars(binary, x, type = "MPR")
    ntip <- length(binary$tip.label)
    sets <- function(v) {
        if (v <= ntip) return(tip_sets(x, match(binary$tip.label[v], names(x))))
        anc[[v]] > 0
    }
    rows <- sprintf("site\t%d\t%d", seq_along(steps) - 1, as.integer(steps))
    for (e in seq_len(nrow(binary$edge))) {
        a <- binary$edge[e, 1]
        v <- binary$edge[e, 2]
        disjoint <- rowSums(sets(a) & sets(v)) == 0
        below <- if (v <= ntip) v else Descendants(binary, v, "tips")[[1]]
        taxa <- sort(match(binary$tip.label[below], names(x)) - 1)
        rows <- c(rows, sprintf("branch\t%s\t%d", paste(taxa, collapse = ","),
                                as.integer(sum(weight[disjoint]))))
    }
    writeLines(rows, file.path(out, paste0("reports_", name, ".tsv")))
    numbered <- function(t) {
        t$tip.label <- as.character(match(t$tip.label, names(x)) - 1)
        write.tree(t)
    }
    writeLines(c(numbered(tree), numbered(binary)), file.path(out, paste0("reports_", name, ".tre")))
    cat(name, ":", length(x), "taxa,", length(index), "characters, length", sum(steps), "\n")
}

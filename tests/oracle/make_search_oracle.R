# Makes the exact shortest lengths of six small real matrices, and the matrices themselves in
# the native "xread" format, for the test cmd.search.mult_oracle.
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_search_oracle.R /work/shared/data
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Every character is unordered, of weight 1, uninformative ones included; "?", "-" and "n" are
# missing; polymorphisms and IUPAC codes are sets of states (Fitch). The exact length is that of
# phangorn's branch and bound (bab, with an exact lower bound, see below), checked against the
# Fitch and Sankoff lengths of bab's trees, against a parsimony ratchet (never shorter) and,
# for the DNA matrices, against the branch and bound of PHYLIP's dnapenny when it is
# installed (Debian: phylip; the script says when it is missing). PHYLIP's penny takes only
# two-state characters, so the morphological matrices have bab and the ratchet alone.
# Writes, for every matrix <name>:
#   search_<name>.dat    the matrix;
#   search_<name>.tre    one shortest tree found by bab (Newick, taxon names);
# and search_lengths.tsv: name, taxa, characters, exact length, number of shortest binary
# trees bab reports.
# The shared functions: oracle_common.R, in this script's own folder.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))

shared <- shared_data()
out <- "tests/oracle"
set.seed(1)

# A sequence matrix (interleaved or not) through ape's reader.
read_sequences <- function(file) {
    seqs <- read.nexus.data(file)
    list(names = names(seqs), cells = do.call(rbind, lapply(seqs, tolower)))
}

# phangorn's lowerBound may count too many steps (see oracle_common.R).
assignInNamespace("lowerBound", exact_lower_bound, "phangorn")

rows <- list()
dnapenny <- if (file.exists("/usr/lib/phylip/bin/dnapenny")) "/usr/lib/phylip/bin/dnapenny" else
    unname(Sys.which("dnapenny"))

# The length dnapenny finds for a DNA matrix (NA without PHYLIP): taxa renamed t1, t2, ...
# (names of ten characters at most), missing cells as N, IUPAC codes as they are.
penny_length <- function(sets) {
    if (!nzchar(dnapenny)) return(NA)
    code <- vapply(iupac_letters[c("a", "c", "g", "t", "r", "y", "s", "w", "k", "m", "b", "d",
                                   "h", "v")],
                   function(s) paste(sort(s), collapse = ""), "")
    letter <- function(s) {
        if (is.null(s)) return("N")
        toupper(names(code)[match(paste(sort(s), collapse = ""), code)])
    }
    dir <- tempfile("penny")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    lines <- sprintf("%i %i", length(sets), length(sets[[1]]))
    for (t in seq_along(sets))
        lines <- c(lines, paste0(sprintf("%-10s", paste0("t", t)),
                                 paste(vapply(sets[[t]], letter, ""), collapse = "")))
    writeLines(lines, file.path(dir, "infile"))
    old <- setwd(dir)
    on.exit(setwd(old), add = TRUE)
    system2(dnapenny, input = "Y", stdout = FALSE, stderr = FALSE)
    found <- grep("requires a total of", readLines("outfile"), value = TRUE)
    as.numeric(sub(".*requires a total of\\s*", "", found[1]))
}

make_oracle <- function(name, title, m, dna) {
    nt <- nrow(m$cells)
    nc <- ncol(m$cells)
    sets <- letter_sets(m, dna)
    write_native_matrix(file.path(out, paste0("search_", name, ".dat")), title, m$names, sets, dna)

    # phangorn's view (Fitch on sets). Single states first, in the order of the levels: bab's
    # Fitch coding takes the first rows of the contrast as the states and gives wrong lengths
    # otherwise.
    view <- user_phydat(m$names, sets, function(tokens, levels)
        c(levels, setdiff(sort(unique(as.vector(tokens))), c(levels, "?")), "?"))
    data <- view$data
    levels <- view$levels
    stopifnot(sum(attr(data, "weight")) == nc)

    best <- bab(data, trace = 0)
    if (inherits(best, "phylo")) best <- c(best)
    exact <- parsimony(best[[1]], data)
    lengths <- vapply(best, parsimony, 0, data = data)
    stopifnot(all(lengths == exact))
    # The same length by the Sankoff form of unit costs, and no heuristic tree shorter.
    cost <- matrix(1, length(levels), length(levels))
    diag(cost) <- 0
    stopifnot(sankoff(best[[1]], data, cost = cost) == exact)
    ratchet <- parsimony(pratchet(data, trace = 0, minit = 50, k = 20), data)
    stopifnot(ratchet >= exact)
    penny <- if (dna) penny_length(sets) else NA
    stopifnot(is.na(penny) || penny == exact)
    tree <- unroot(best[[1]])
    tree$edge.length <- NULL
    writeLines(write.tree(tree), file.path(out, paste0("search_", name, ".tre")))
    cat(sprintf("%-10s %3i taxa %5i characters: exact length %i (%i shortest trees), ratchet %i, dnapenny %s\n",
                name, nt, nc, exact, length(best), ratchet, if (is.na(penny)) "-" else penny))
    rows[[length(rows) + 1]] <<- data.frame(name = name, taxa = nt, characters = nc,
                                            length = exact, trees = length(best))
}

corpus <- file.path(shared, "corpus")
make_oracle("mites", "Mites, from the corpus (morpho/mites.nex)",
            read_nexus_rows(file.path(corpus, "morpho/mites.nex")), FALSE)
asher <- read_nexus_rows(file.path(corpus, "morpho/Asher2005.nex"))
asher$names <- asher$names[1:12]
asher$cells <- asher$cells[1:12, ]
make_oracle("asher12", "Asher 2005, taxa 1-12, from the corpus (morpho/Asher2005.nex)",
            asher, FALSE)
make_oracle("primates", "Primates, from the corpus (nexus/primates.nex)",
            read_sequences(file.path(corpus, "nexus/primates.nex")), TRUE)
make_oracle("cytb10", "Cytochrome b, from the corpus (nexus/dna.nex)",
            read_sequences(file.path(corpus, "nexus/dna.nex")), TRUE)
make_oracle("replicase", "Replicase (RNA, U as T), from the corpus (nexus/replicase.nex)",
            read_nexus_rows(file.path(corpus, "nexus/replicase.nex")), TRUE)
make_oracle("zakon11", "Zakon et al. 2006, from the corpus (nexus/zakonEtAl2006.11tax.nex)",
            read_nexus_rows(file.path(corpus, "nexus/zakonEtAl2006.11tax.nex")), TRUE)

if (!nzchar(dnapenny)) cat("PHYLIP's dnapenny is not installed: bab's values stand alone\n")
write.table(do.call(rbind, rows), file.path(out, "search_lengths.tsv"), sep = "\t",
            quote = FALSE, row.names = FALSE)

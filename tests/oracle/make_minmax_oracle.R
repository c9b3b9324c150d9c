# Makes the expected minimum and maximum steps of every character of three matrices, and the
# matrices themselves in the native "xread" format, for the test cmd.data.minmax_oracle.
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_minmax_oracle.R /work/shared/data
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Characters are unordered with unit costs; "?" and "-" are missing; polymorphisms and IUPAC
# codes are sets of states.
#   maximum: the cost of the best star tree, scored by phangorn's sankoff with unit costs;
#   minimum: phangorn:::lowerBound for characters without polymorphic or ambiguous cells, and
#            for the others the exact value computed here: the fewest states that meet every
#            observed cell, less one (phangorn's bound is greedy there).
# The shared functions: oracle_common.R, in this script's own folder.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))

shared <- shared_data()
out_data <- "tests/data"
out_oracle <- "tests/oracle"

# A slice of the native DNA file: taxa and sites by number (from 1).
read_native_slice <- function(file, taxa, sites) {
    lines <- readLines(file, warn = FALSE)
    rows <- strsplit(trimws(lines[5:504]), "\\s+")
    rows <- rows[taxa]
    names <- vapply(rows, `[`, "", 1)
    cells <- t(vapply(rows, function(r) strsplit(r[2], "")[[1]][sites], character(length(sites))))
    list(names = names, cells = cells)
}

# The fewest states meeting every observed cell of a character, less one.
exact_minimum <- function(sets) {
    sets <- Filter(Negate(is.null), sets)
    if (!length(sets)) return(0)
    states <- sort(unique(unlist(sets)))
    for (k in seq_along(states)) {
        for (pick in combn(states, k, simplify = FALSE))
            if (all(vapply(sets, function(s) any(s %in% pick), TRUE))) return(k - 1)
    }
}

make_oracle <- function(name, title, m, dna) {
    nt <- nrow(m$cells)
    nc <- ncol(m$cells)
    sets <- letter_sets(m, dna)
    write_native_matrix(file.path(out_data, paste0(name, ".dat")), title, m$names, sets, dna)

    # phangorn's view, the tokens in the order they come.
    view <- user_phydat(m$names, sets, function(tokens, levels) unique(c(as.vector(tokens), "?")))
    data <- view$data
    levels <- view$levels
    index <- attr(data, "index")
    cost <- matrix(1, length(levels), length(levels))
    diag(cost) <- 0
    star <- stree(nt, type = "star", tip.label = m$names)
    maxima <- sankoff(star, data, cost = cost, site = "site")[index]
    bounds <- phangorn:::lowerBound(data)[index]
    minima <- vapply(seq_len(nc), function(c) {
        column <- lapply(seq_len(nt), function(t) sets[[t]][[c]])
        if (any(vapply(column, length, 0L) > 1)) exact_minimum(column) else bounds[c]
    }, 0)
    write.table(data.frame(char = seq_len(nc) - 1, min = minima, max = maxima),
                file.path(out_oracle, paste0(name, ".tsv")), sep = "\t", quote = FALSE,
                row.names = FALSE)
}

make_oracle("minmax_asher2005", "Asher 2005, from the corpus (morpho/Asher2005.nex)",
            read_nexus_rows(file.path(shared, "corpus/morpho/Asher2005.nex")), FALSE)
make_oracle("minmax_loconte1991", "Loconte 1991, from the corpus (morpho/Loconte1991.nex)",
            read_nexus_rows(file.path(shared, "corpus/morpho/Loconte1991.nex")), FALSE)
make_oracle("minmax_zilla_slice", "rbcL (zilla.dat): taxa 230-289, sites 0-399",
            read_native_slice(file.path(shared, "zilla.dat"), 231:290, 1:400), TRUE)

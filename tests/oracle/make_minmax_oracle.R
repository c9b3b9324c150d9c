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
suppressPackageStartupMessages({
    library(ape)
    library(phangorn)
})

args <- commandArgs(trailingOnly = TRUE)
shared <- if (length(args)) args[1] else "/work/shared/data"
out_data <- "tests/data"
out_oracle <- "tests/oracle"

# Cells of a NEXUS matrix written one row per taxon: "{..}" and "(..)" are sets.
read_nexus_rows <- function(file) {
    lines <- readLines(file, warn = FALSE)
    lines <- gsub("\\[[^]]*\\]", "", lines)
    start <- grep("^\\s*matrix\\s*$", lines, ignore.case = TRUE)[1] + 1
    end <- start
    while (!grepl("^\\s*;", lines[end])) end <- end + 1
    rows <- trimws(lines[start:(end - 1)])
    rows <- rows[nzchar(rows)]
    names <- sub("\\s.*$", "", rows)
    text <- gsub("\\s", "", sub("^\\S+\\s+", "", rows))
    cells <- lapply(text, function(s) regmatches(s, gregexpr("\\{[^}]*\\}|\\([^)]*\\)|.", s))[[1]])
    list(names = names, cells = do.call(rbind, cells))
}

# A slice of the native DNA file: taxa and sites by number (from 1).
read_native_slice <- function(file, taxa, sites) {
    lines <- readLines(file, warn = FALSE)
    rows <- strsplit(trimws(lines[5:504]), "\\s+")
    rows <- rows[taxa]
    names <- vapply(rows, `[`, "", 1)
    cells <- t(vapply(rows, function(r) strsplit(r[2], "")[[1]][sites], character(length(sites))))
    list(names = names, cells = cells)
}

iupac <- list(a = "a", c = "c", g = "g", t = "t", r = c("a", "g"), y = c("c", "t"),
              s = c("c", "g"), w = c("a", "t"), k = c("g", "t"), m = c("a", "c"),
              b = c("c", "g", "t"), d = c("a", "g", "t"), h = c("a", "c", "t"),
              v = c("a", "c", "g"))

# A cell as a set of state symbols; NULL when missing.
cell_states <- function(cell, dna) {
    cell <- tolower(cell)
    if (cell %in% c("?", "-", "n")) return(NULL)
    if (dna) return(iupac[[cell]])
    states <- strsplit(gsub("[{}() ]", "", cell), "")[[1]]
    if ("-" %in% states || "?" %in% states) return(NULL)
    states
}

# The native text of a cell: one symbol, or the set in brackets.
native_cell <- function(states, dna) {
    if (is.null(states)) return("?")
    if (dna) states <- toupper(states)
    if (length(states) == 1) states else paste0("[", paste(states, collapse = ""), "]")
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
    sets <- lapply(seq_len(nt), function(t) lapply(seq_len(nc), function(c) cell_states(m$cells[t, c], dna)))
    # The native matrix.
    lines <- c(if (dna) "nstates dna;" else "nstates 16;", "xread", paste0("'", title, "'"),
               paste(nc, nt))
    for (t in seq_len(nt)) {
        cells <- vapply(sets[[t]], native_cell, "", dna = dna)
        lines <- c(lines, paste(m$names[t], paste(cells, collapse = "")))
    }
    writeLines(c(lines, ";", "proc/;"), file.path(out_data, paste0(name, ".dat")))

    # phangorn's view: every distinct cell is a token of a user contrast.
    levels <- sort(unique(unlist(sets)))
    token <- function(s) if (is.null(s)) "?" else paste(sort(s), collapse = "")
    tokens <- matrix(vapply(unlist(sets, recursive = FALSE), token, ""), nrow = nt, byrow = TRUE,
                     dimnames = list(m$names, NULL))
    codes <- unique(c(as.vector(tokens), "?"))
    contrast <- t(vapply(codes, function(code) {
        if (code == "?") return(rep(1, length(levels)))
        as.numeric(levels %in% strsplit(code, "")[[1]])
    }, numeric(length(levels))))
    dimnames(contrast) <- list(codes, levels)
    data <- phyDat(tokens, type = "USER", contrast = contrast, ambiguity = "?")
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

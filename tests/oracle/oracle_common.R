# What the oracle scripts share: R packages, the shared data folder, reading NEXUS matrices, cells
# as sets of state letters, the native "xread" text of such a matrix and phangorn's view of it.
# Sourced by the make_*_oracle.R scripts (from their own folder); runs nothing by itself.
suppressPackageStartupMessages({
    library(ape)
    library(phangorn)
})

# The folder of the shared data: the script's first argument, by default /work/shared/data.
shared_data <- function() {
    args <- commandArgs(trailingOnly = TRUE)
    if (length(args)) args[1] else "/work/shared/data"
}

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

# IUPAC codes as sets of base letters (U read as T).
iupac_letters <- list(a = "a", c = "c", g = "g", t = "t", u = "t", r = c("a", "g"),
                      y = c("c", "t"), s = c("c", "g"), w = c("a", "t"), k = c("g", "t"),
                      m = c("a", "c"), b = c("c", "g", "t"), d = c("a", "g", "t"),
                      h = c("a", "c", "t"), v = c("a", "c", "g"))

# A cell as a set of state letters; NULL when missing.
cell_letters <- function(cell, dna) {
    cell <- tolower(cell)
    if (cell %in% c("?", "-", "n")) return(NULL)
    if (dna) return(iupac_letters[[cell]])
    states <- strsplit(gsub("[{}() ]", "", cell), "")[[1]]
    if ("-" %in% states || "?" %in% states) return(NULL)
    states
}

# The matrix (names, cells) as a list (taxa) of lists (characters) of letter sets.
letter_sets <- function(m, dna) {
    lapply(seq_len(nrow(m$cells)), function(t)
        lapply(seq_len(ncol(m$cells)), function(c) cell_letters(m$cells[t, c], dna)))
}

# The native text of a cell: one symbol, or the set in brackets.
native_letters <- function(states, dna) {
    if (is.null(states)) return("?")
    if (dna) states <- toupper(states)
    if (length(states) == 1) states else paste0("[", paste(states, collapse = ""), "]")
}

# Writes letter sets (taxa of characters) as a native matrix: "?" for missing, sets in brackets.
write_native_matrix <- function(file, title, names, sets, dna) {
    lines <- c(if (dna) "nstates dna;" else "nstates 16;", "xread", paste0("'", title, "'"),
               paste(length(sets[[1]]), length(sets)))
    for (t in seq_along(sets)) {
        cells <- vapply(sets[[t]], native_letters, "", dna = dna)
        lines <- c(lines, paste(names[t], paste(cells, collapse = "")))
    }
    writeLines(c(lines, ";", "proc/;"), file)
}

# phangorn's view of letter sets: every distinct cell a token of a user contrast. order_codes
# (tokens, levels) gives the tokens in the order of the contrast's rows, "?" included.
# Returns the phyDat object and the levels (the single states, sorted).
user_phydat <- function(names, sets, order_codes) {
    levels <- sort(unique(unlist(sets)))
    token <- function(s) if (is.null(s)) "?" else paste(sort(s), collapse = "")
    tokens <- matrix(vapply(unlist(sets, recursive = FALSE), token, ""), nrow = length(sets),
                     byrow = TRUE, dimnames = list(names, NULL))
    codes <- order_codes(tokens, levels)
    contrast <- t(vapply(codes, function(code) {
        if (code == "?") return(rep(1, length(levels)))
        as.numeric(levels %in% strsplit(code, "")[[1]])
    }, numeric(length(levels))))
    dimnames(contrast) <- list(codes, levels)
    list(data = phyDat(tokens, type = "USER", contrast = contrast, ambiguity = "?"),
         levels = levels)
}

# Swaps two taxa within a clade of 3 to 8 taxa, so that only groups near the tips break.
swap_tips <- function(tree) {
  n <- Ntip(tree)
  clades <- lapply(n + seq_len(tree$Nnode), function(v) extract.clade(tree, v)$tip.label)
  small <- Filter(function(x) length(x) >= 3 && length(x) <= 8, clades)
  if (length(small) == 0) return(tree)
  pick <- sample(small[[sample(seq_along(small), 1)]], 2)
  ij <- match(pick, tree$tip.label)
  tree$tip.label[ij] <- tree$tip.label[rev(ij)]
  tree
}

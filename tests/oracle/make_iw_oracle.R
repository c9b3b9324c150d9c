# Makes the expected implied-weighting scores of the tests ImpliedWeightsOracle
# (tests/unit/weights/iw_oracle_test.cpp): for the matrices and trees of the full-optimization
# oracle (fullopt_<case>.dat, fullopt_<case>.tre), under k = 3 and k = 10, each tree's adjusted
# homoplasy ("fit") and total fit ("scores *"), and each character's share of both
# (iw_<case>.tsv).
# Run only when regenerating, from the repository's top folder (after make_minmax_oracle.R and
# make_fullopt_oracle.R, whose files it reads):
#   Rscript tests/oracle/make_iw_oracle.R
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Steps come from phangorn alone: parsimony(tree, data, method = "fitch", site = "site") on
# the trees as written (polytomies kept). A character with h extra steps, weight w and
# concavity k adds w * h / (k + h) to the adjusted homoplasy and, when its minimum and maximum
# steps differ, w * k / (k + h) to the total fit.
#   non-additive: h = steps - minimum steps of tests/oracle/minmax_<source>.tsv (exact minima;
#                 phangorn's lowerBound is greedy for polymorphic cells);
#   additive:     scored column by column on its threshold columns (j = lowest + 1 .. highest:
#                 a taxon is 1 when all its states are >= j, 0 when all are < j, either when
#                 mixed); a column with c steps has h = c - 1 (at least 0), and the script
#                 stops if a column of a character whose minimum and maximum differ could
#                 take fewer than one step (then that minimum would not hold). The character's
#                 minimum and maximum: the sum of its columns' minima, and phangorn's sankoff
#                 length with linear costs on the bush.
# Checks: on the bush every non-additive character's steps equal its stored maximum, and on
# every tree, polytomies included, every character's steps equal those stored under equal
# weights in fullopt_<case>.tsv (the dynamic program of make_fullopt_oracle.R).
suppressPackageStartupMessages({
    library(ape)
    library(phangorn)
})

out <- "tests/oracle"
konks <- c(3, 10)

# A native matrix of the full-optimization oracle: rows of single symbols and "[..]" sets,
# then the settings up to "proc/;".
read_case <- function(name) {
    lines <- readLines(file.path(out, paste0("fullopt_", name, ".dat")), warn = FALSE)
    head <- grep("^[0-9]+ [0-9]+$", lines)[1]
    end <- head + 1
    while (!grepl("^;", lines[end])) end <- end + 1
    rows <- strsplit(trimws(lines[(head + 1):(end - 1)]), "\\s+")
    names <- vapply(rows, `[`, "", 1)
    cells <- lapply(rows, function(r) regmatches(r[2], gregexpr("\\[[^]]*\\]|.", r[2]))[[1]])
    settings <- lines[(end + 1):length(lines)]
    list(names = names, cells = do.call(rbind, cells), settings = settings[settings != "proc/;"])
}

# The character settings the cases use: "ccode" with "+" (additive), "-" (non-additive),
# "/N" (weight), "[" / "]" (active / inactive), then numbers or "." (all); the script stops
# at anything else.
apply_settings <- function(settings, nc) {
    chars <- data.frame(additive = rep(FALSE, nc), weight = 1, active = TRUE)
    for (line in settings) {
        words <- strsplit(trimws(sub(";\\s*$", "", line)), "\\s+")[[1]]
        stopifnot(words[1] == "ccode")
        set <- list()
        for (w in words[-1]) {
            if (w == "+") set$additive <- TRUE
            else if (w == "-") set$additive <- FALSE
            else if (w == "[") set$active <- TRUE
            else if (w == "]") set$active <- FALSE
            else if (grepl("^/[0-9]+$", w)) set$weight <- as.numeric(substring(w, 2))
            else {
                which <- if (w == ".") seq_len(nc) else as.integer(w) + 1
                stopifnot(!anyNA(which))
                for (f in names(set)) chars[which, f] <- set[[f]]
            }
        }
    }
    chars
}

iupac <- list(a = 0, c = 1, g = 2, t = 3, u = 3, r = c(0, 2), y = c(1, 3), s = c(1, 2),
              w = c(0, 3), k = c(2, 3), m = c(0, 1), b = c(1, 2, 3), d = c(0, 2, 3),
              h = c(0, 1, 3), v = c(0, 1, 2))

# A cell as a vector of states (numbers from 0); NULL when missing.
cell_states <- function(cell, dna) {
    cell <- tolower(cell)
    if (cell %in% c("?", "-", "n")) return(NULL)
    symbols <- strsplit(gsub("[][]", "", cell), "")[[1]]
    if (dna) return(sort(unique(unlist(iupac[symbols]))))
    sort(unique(as.integer(symbols)))
}

# phangorn data of state-set columns (list of columns, each a list of taxa: states or NULL).
as_phydat <- function(columns, names, nstates) {
    levels <- as.character(seq_len(nstates) - 1)
    token <- function(s) if (is.null(s)) "?" else paste(sort(s), collapse = "_")
    tokens <- vapply(columns, function(col) vapply(col, token, ""), character(length(names)))
    tokens <- matrix(tokens, nrow = length(names), dimnames = list(names, NULL))
    codes <- unique(c(as.vector(tokens), "?"))
    contrast <- t(vapply(codes, function(code) {
        if (code == "?") return(rep(1, nstates))
        as.numeric(levels %in% strsplit(code, "_")[[1]])
    }, numeric(nstates)))
    dimnames(contrast) <- list(codes, levels)
    phyDat(tokens, type = "USER", contrast = contrast, ambiguity = "?", compress = FALSE)
}

site_steps <- function(tree, data) as.vector(parsimony(tree, data, method = "fitch", site = "site"))

# Threshold columns of an additive character (j = lowest + 1 .. highest).
threshold_columns <- function(cells) {
    present <- sort(unique(unlist(cells)))
    if (length(present) < 2) return(list())
    lapply((min(present) + 1):max(present), function(j)
        lapply(cells, function(s) if (is.null(s)) NULL else unique(as.integer(s >= j))))
}

# Least steps of a two-state column: one when both states occur alone in some cell.
column_minimum <- function(col) {
    alone <- unlist(Filter(function(s) length(s) == 1, col))
    as.integer(all(c(0, 1) %in% alone))
}

# Total of one character's per-column or per-character extra steps under k.
homoplasy <- function(h, k) sum(h / (k + h))
fit <- function(h, k) sum(k / (k + h))

make_case <- function(name, source, dna) {
    m <- read_case(name)
    nt <- length(m$names)
    nc <- ncol(m$cells)
    chars <- apply_settings(m$settings, nc)
    sets <- lapply(seq_len(nc), function(c) lapply(seq_len(nt), function(t)
        cell_states(m$cells[t, c], dna)))
    trees <- read.tree(file.path(out, paste0("fullopt_", name, ".tre")))
    bush <- length(trees)
    stopifnot(trees[[bush]]$Nnode == 1)
    nstates <- if (dna) 4 else 10

    # Each character's columns: itself (non-additive) or its threshold columns (additive).
    columns <- lapply(seq_len(nc), function(c)
        if (chars$additive[c]) threshold_columns(sets[[c]]) else list(sets[[c]]))
    owner <- rep(seq_len(nc), vapply(columns, length, 0))
    data <- as_phydat(unlist(columns, recursive = FALSE), m$names, nstates)

    if (is.null(source)) {
        colmin <- vapply(unlist(columns, recursive = FALSE), column_minimum, 0)
        minima <- vapply(seq_len(nc), function(c) sum(colmin[owner == c]), 0)
        linear <- abs(outer(0:9, 0:9, "-"))
        maxima <- vapply(seq_len(nc), function(c) {
            if (!length(columns[[c]])) return(0)
            sankoff(trees[[bush]], as_phydat(list(sets[[c]]), m$names, 10), cost = linear)
        }, 0)
        informative <- minima != maxima
        if (any(colmin[informative[owner]] != 1))
            stop(name, ": a threshold column of an informative character has minimum 0")
    } else {
        mm <- read.delim(file.path(out, paste0(source, ".tsv")))
        stopifnot(nrow(mm) == nc, !any(chars$additive))
        minima <- mm$min
        maxima <- mm$max
        informative <- minima != maxima
    }

    stored <- read.delim(file.path(out, paste0("fullopt_", name, ".tsv")))
    table <- NULL
    for (i in seq_along(trees)) {
        steps <- site_steps(trees[[i]], data)
        per_char <- vapply(seq_len(nc), function(c) sum(steps[owner == c]), 0)
        # additive characters: the columns add up to the length with linear costs
        expected <- stored$score[stored$konk == 0 & stored$tree == i - 1 & stored$char >= 0]
        if (any(abs(per_char - expected) > 1e-9))
            stop(name, ", tree ", i - 1, ": phangorn's steps differ from fullopt_", name,
                 ".tsv for characters ", paste(which(per_char != expected) - 1, collapse = " "))
        if (i == bush && any(per_char[!chars$additive] != maxima[!chars$additive]))
            stop(name, ": steps on the bush differ from the maxima")
        h <- if (is.null(source)) pmax(steps - 1, 0) else pmax(per_char - minima, 0)
        hown <- if (is.null(source)) owner else seq_len(nc)
        stopifnot(is.null(source) || all(per_char >= minima))
        for (k in konks) {
            hom <- vapply(seq_len(nc), function(c) homoplasy(h[hown == c], k), 0)
            fits <- vapply(seq_len(nc), function(c) fit(h[hown == c], k), 0)
            w <- chars$weight * chars$active
            table <- rbind(table,
                           data.frame(konk = k, tree = i - 1, char = c(-1, seq_len(nc) - 1),
                                      counted = c(1, as.integer(chars$active & informative)),
                                      homoplasy = c(sum(w * hom), hom),
                                      fit = c(sum((w * fits)[informative]), fits)))
        }
    }
    table <- table[order(table$konk, table$tree, table$char), ]
    table$homoplasy <- sprintf("%.9f", table$homoplasy)
    table$fit <- sprintf("%.9f", table$fit)
    write.table(table, file.path(out, paste0("iw_", name, ".tsv")), sep = "\t", quote = FALSE,
                row.names = FALSE)
    cat(name, ":", nc, "characters (", sum(informative), "informative ),", length(trees),
        "trees\n")
}

make_case("asher_nonadditive", "minmax_asher2005", FALSE)
make_case("asher_wide_cells", "minmax_asher2005", FALSE)
make_case("zilla_nonadditive", "minmax_zilla_slice", TRUE)
make_case("asher_additive", NULL, FALSE)

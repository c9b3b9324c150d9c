# Makes the expected scores of extended implied weighting for the test XiwOracle
# (tests/unit/weights/xiw_oracle_test.cpp): for the matrices and trees of the full-optimization
# oracle (fullopt_<case>.dat, fullopt_<case>.tre), under a few settings of "xvodu" (weighting
# sets, constant-weight characters, concavities of characters and sets, the missing-entry
# model), the total fit of every tree.
# Run only when regenerating, from the repository's top folder (after make_minmax_oracle.R and
# make_fullopt_oracle.R, whose files it reads):
#   Rscript tests/oracle/make_xiw_oracle.R
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
#
# Writes xiw_configs.tsv (case, setting, konk, the commands that make the setting after the
# data are read with "vodu = konk;") and xiw_scores.tsv (case, setting, tree, score).
#
# Homoplasy: the steps each character has on each tree, as fullopt_<case>.tsv stores them
# under equal weights, less its minimum: tests/oracle/minmax_*.tsv for non-additive characters,
# the exact minimum (cheapest Steiner tree of the states) for step matrices, the least
# possible length (highest lower end less lowest upper end) for continuous characters; in cost
# units for step matrices. Additive and state-tree characters are taken column by column
# (their binary columns, scored here by the Sankoff program of oracle_common.R), each column
# with c steps having c - 1 extra steps (at least 0); their summed column steps are checked
# against the stored steps.
# Fits, with k = konk, w the weight, h the homoplasy:
#   own concavity:     w * f(h), f(h) = h / (k + h), or with several concavities
#                      (k_c + 1) / (k + 1) * h / (k_c + h) with the character's own k_c; a step
#                      matrix takes h / (least cost), an additive or state-tree character sums
#                      f over its columns;
#   constant weight:   w * h * u, u = ((N + 1) / (k + N + 1) - N / (k + N)) * F for "xvodu /N xF";
#   weighting set:     H = the sum of w * h over its active members, n = the sum of their
#                      weights; the set adds n * (H/n) / (k_s + H/n), times (k_s + 1)/(k + 1)
#                      with several concavities (k_s the set's concavity, else k).
# The missing-entry model ("xvodu ( * f < M / k"): with obs the non-missing entries of a
# character (of the members of a set, summed) and pos the taxa (summed over the members),
# p = obs + f (pos - obs), r = max(1/M, obs/p) and the concavity is r k.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))

out <- "tests/oracle"

# ---------------------------------------------------------------------------------------------
# Reading a case: its characters (kind, weight, active, least cost, non-missing entries) and,
# per tree, each character's homoplasy and, for column-coded characters, its columns'.

native_lines <- function(name) readLines(file.path(out, paste0("fullopt_", name, ".dat")), warn = FALSE)

# The matrix rows of a native file (between the "nt nc" header and ";"), block lines dropped.
matrix_rows <- function(lines) {
    head <- grep("^[0-9]+ [0-9]+$", lines)[1]
    end <- head + 1
    while (!grepl("^;", lines[end])) end <- end + 1
    rows <- lines[(head + 1):(end - 1)]
    list(rows = rows[!grepl("^&", rows)], settings = lines[(end + 1):length(lines)])
}

# "ccode" settings: weights ("/N") and activity ("[", "]") of the characters listed by number,
# range "a.b" or "." (all); other words and lines leave them as they are.
char_settings <- function(settings, nc) {
    chars <- data.frame(weight = rep(1, nc), active = TRUE)
    for (line in settings) {
        words <- strsplit(trimws(sub(";\\s*$", "", line)), "\\s+")[[1]]
        if (!length(words) || words[1] != "ccode") next
        set <- list()
        for (w in words[-1]) {
            if (w == "[") set$active <- TRUE
            else if (w == "]") set$active <- FALSE
            else if (grepl("^/[0-9]+$", w)) set$weight <- as.numeric(substring(w, 2))
            else if (grepl("^([0-9]+(\\.[0-9]+)?|\\.)$", w)) {
                which <- if (w == ".") seq_len(nc) else {
                    ends <- as.integer(strsplit(w, ".", fixed = TRUE)[[1]])
                    (ends[1]:ends[length(ends)]) + 1
                }
                for (f in names(set)) chars[which, f] <- set[[f]]
            }
        }
    }
    chars
}

# Continuous rows: per taxon the lower and upper ends of each value ("a-b" a range), NA missing.
continuous_values <- function(rows) {
    fields <- strsplit(trimws(rows), "\\s+")
    cells <- do.call(rbind, lapply(fields, `[`, -1))
    lo <- hi <- matrix(NA_real_, nrow(cells), ncol(cells))
    for (i in seq_len(nrow(cells))) for (j in seq_len(ncol(cells))) {
        if (cells[i, j] == "?") next
        ends <- as.numeric(strsplit(cells[i, j], "-", fixed = TRUE)[[1]])
        lo[i, j] <- ends[1]
        hi[i, j] <- ends[length(ends)]
    }
    list(names = vapply(fields, `[`, "", 1), lo = lo, hi = hi)
}

least_length <- function(lo, hi) {
    ok <- !is.na(lo)
    max(max(lo[ok]) - min(hi[ok]), 0)
}

stored_steps <- function(name, ntrees, nc) {
    tsv <- read.delim(file.path(out, paste0("fullopt_", name, ".tsv")))
    tsv <- tsv[tsv$konk == 0 & tsv$char >= 0, ]
    lapply(seq_len(ntrees) - 1, function(t) {
        rows <- tsv[tsv$tree == t, ]
        rows$score[order(rows$char)]
    })
}

# Column steps of each column-coded character on a tree (unit costs on two states).
column_steps <- function(tree, names, columns) {
    lapply(columns, function(cols)
        vapply(cols, function(col) sankoff_length(tree, setNames(col, names), unit_costs(2)), 0))
}

read_xiw_case <- function(name, kind, dna = FALSE, minmax = NULL) {
    lines <- native_lines(name)
    m <- matrix_rows(lines)
    trees <- read.tree(file.path(out, paste0("fullopt_", name, ".tre")))
    if (kind %in% c("cont", "mixed")) {
        ncont <- if (kind == "cont") length(strsplit(trimws(m$rows[1]), "\\s+")[[1]]) - 1 else 4
        nt <- length(m$rows) / (if (kind == "cont") 1 else 2)
        v <- continuous_values(m$rows[seq_len(nt)])
        names <- v$names
        discrete <- if (kind == "mixed") {
            rows <- strsplit(trimws(m$rows[nt + seq_len(nt)]), "\\s+")
            cells <- do.call(rbind, lapply(rows, function(r)
                regmatches(r[2], gregexpr("\\[[^]]*\\]|.", r[2]))[[1]]))
            list(names = names, cells = cells)
        } else NULL
    } else {
        rows <- strsplit(trimws(m$rows), "\\s+")
        names <- vapply(rows, `[`, "", 1)
        cells <- do.call(rbind, lapply(rows, function(r)
            regmatches(r[2], gregexpr("\\[[^]]*\\]|.", r[2]))[[1]]))
        discrete <- list(names = names, cells = cells)
    }
    nt <- length(names)
    ncd <- if (is.null(discrete)) 0 else ncol(discrete$cells)
    ncc <- if (kind %in% c("cont", "mixed")) ncol(v$lo) else 0
    nc <- ncc + ncd
    chars <- char_settings(m$settings, nc)
    chars$kind <- if (kind == "mixed") c(rep("cont", ncc), rep("nonadd", ncd)) else
        rep(if (kind == "cont") "cont" else kind, nc)
    chars$least <- 1
    steps <- stored_steps(name, length(trees), nc)
    sets <- if (ncd) as_sets(discrete, dna) else NULL
    chars$obs <- vapply(seq_len(nc), function(c) {
        if (c <= ncc) return(sum(!is.na(v$lo[, c])))
        sum(!vapply(column(sets, c - ncc), is.null, TRUE))
    }, 0)

    minima <- rep(0, nc)
    columns <- NULL
    if (ncc) minima[seq_len(ncc)] <- vapply(seq_len(ncc), function(c) least_length(v$lo[, c], v$hi[, c]), 0)
    if (kind %in% c("nonadd", "mixed"))
        minima[ncc + seq_len(ncd)] <- read.delim(file.path(out, paste0(minmax, ".tsv")))$min[seq_len(ncd)]
    if (kind == "sankoff") {
        cost_of <- function(c) if (c <= 6) oleary_costs3 else oleary_costs4
        minima <- vapply(seq_len(nc), function(c) sankoff_minimum(column(sets, c), cost_of(c)), 0)
        chars$least <- 2
    }
    if (kind == "add")
        columns <- lapply(seq_len(nc), function(c) additive_columns(column(sets, c)))
    if (kind == "cstree")
        columns <- lapply(seq_len(nc), function(c)
            state_tree_columns(column(sets, c), dikow_state_tree_costs))

    per_tree <- lapply(seq_along(trees), function(i) {
        s <- steps[[i]]
        if (is.null(columns)) return(list(h = pmax(s - minima, 0), cols = NULL))
        cs <- column_steps(trees[[i]], names, columns)
        summed <- vapply(cs, sum, 0)
        if (any(abs(summed - s) > 1e-9))
            stop(name, ", tree ", i - 1, ": column steps differ from fullopt_", name, ".tsv")
        cols <- lapply(cs, function(x) pmax(x - 1, 0))
        list(h = vapply(cols, sum, 0), cols = cols)
    })
    list(name = name, nc = nc, nt = nt, chars = chars, trees = per_tree, dna = dna)
}

# ---------------------------------------------------------------------------------------------
# Settings of "xvodu", made by the commands below and mirrored here: per character its set
# (NA: none), constant weight, own concavity (NA: none); the constant-weight step N and factor F;
# the missing-entry model (f, M) when in force.

new_setting <- function(nc, konk) {
    list(konk = konk, set = rep(NA_integer_, nc), fixed = rep(FALSE, nc), kc = rep(NA_real_, nc),
         N = 0, F = 0, nsets = 0, multik = FALSE, missing = NULL, cmd = "xvodu =;")
}
range_text <- function(chars) {
    if (length(chars) > 1 && all(diff(chars) == 1)) return(sprintf("%d.%d", chars[1], chars[length(chars)]))
    paste(chars, collapse = " ")
}
# "xvodu [ list = n;": the listed characters in order, cut into new sets of n.
sets_of <- function(st, chars, n) {
    st$set[chars + 1] <- st$nsets + (seq_along(chars) - 1) %/% n
    st$fixed[chars + 1] <- FALSE
    st$nsets <- st$nsets + ceiling(length(chars) / n)
    st$cmd <- paste(st$cmd, sprintf("xvodu [ %s = %d;", range_text(chars), n))
    st
}
# "xvodu [ a.b / 12:3;": positions 1 and 2 of every triplet in one new set, 3 in another.
codon_sets <- function(st, chars) {
    pos <- (seq_along(chars) - 1) %% 3
    st$set[chars + 1] <- st$nsets + ifelse(pos < 2, 0, 1)
    st$fixed[chars + 1] <- FALSE
    st$nsets <- st$nsets + 2
    st$cmd <- paste(st$cmd, sprintf("xvodu [ %s / 12:3;", range_text(chars)))
    st
}
# "xvodu / N x F list;": constant weight, out of their sets.
constant <- function(st, chars, N, F) {
    st$fixed[chars + 1] <- TRUE
    st$set[chars + 1] <- NA
    st$N <- N
    st$F <- F
    st$cmd <- paste(st$cmd, sprintf("xvodu / %d x %g %s;", N, F, range_text(chars)))
    st
}
# "xvodu ( list / k;": own concavities.
concavity <- function(st, chars, k) {
    st$kc[chars + 1] <- k
    st$multik <- TRUE
    st$cmd <- paste(st$cmd, sprintf("xvodu ( %s / %g;", range_text(chars), k))
    st
}
# "xvodu ( * f < M / konk;": the missing-entry model.
missing_model <- function(st, f, M) {
    st$multik <- TRUE
    st$missing <- c(f, M)
    st$cmd <- paste(st$cmd, sprintf("xvodu ( * %g < %g / %g;", f, M, st$konk))
    st
}

settings_for <- function(case) {
    nc <- case$nc
    all <- seq_len(nc) - 1
    q2 <- 2 * (nc %/% 4)
    out <- list()
    st <- sets_of(new_setting(nc, 3), all, 4)
    out$sets <- constant(st, all[all %% 7 == 3], 2, 1.5)
    trip <- all[seq_len(3 * (nc %/% 3))]
    out$codon <- constant(codon_sets(new_setting(nc, 5), trip), nc - 1, 0, 1)
    st <- sets_of(new_setting(nc, 3), all[seq_len(q2)], 2)
    st <- concavity(concavity(st, all[seq_len(q2)], 6), all[-seq_len(q2)], 1.5)
    out$concavities <- constant(st, q2, 1, 0.8)
    if (!case$dna) {
        st <- constant(sets_of(new_setting(nc, 3), all, 5), all[all %% 9 == 4], 1, 1)
        out$missing <- missing_model(st, 0.5, 5)
    }
    out
}

# ---------------------------------------------------------------------------------------------
# Scores.

# The concavity of every character and set under the setting: (kc, ks) with NA for none.
concavities <- function(case, st) {
    ch <- case$chars
    k <- st$konk
    counted <- ch$active & ch$weight > 0
    kc <- st$kc
    ks <- rep(NA_real_, max(st$nsets, 1))
    if (!is.null(st$missing)) {
        f <- st$missing[1]
        M <- st$missing[2]
        share <- function(obs, pos) max(1 / M, obs / (obs + f * (pos - obs)))
        kc[] <- NA
        for (c in which(counted & !st$fixed & is.na(st$set))) kc[c] <- share(ch$obs[c], case$nt) * k
        for (s in unique(st$set[counted & !is.na(st$set)])) {
            members <- which(counted & st$set %in% s)
            ks[s + 1] <- share(sum(ch$obs[members]), case$nt * length(members)) * k
        }
    } else if (st$multik) {
        for (s in unique(st$set[counted & !is.na(st$set)])) {
            own <- unique(kc[counted & st$set %in% s])
            stopifnot(length(own) == 1)
            ks[s + 1] <- own
        }
    }
    list(kc = kc, ks = ks)
}

tree_score <- function(case, st, tree) {
    ch <- case$chars
    k <- st$konk
    cc <- concavities(case, st)
    own <- function(h, kc) {
        h <- h[h > 0]
        if (!st$multik || is.na(kc)) return(sum(h / (k + h)))
        sum((kc + 1) / (k + 1) * h / (kc + h))
    }
    unit <- ((st$N + 1) / (k + st$N + 1) - st$N / (k + st$N)) * st$F
    h <- case$trees[[tree]]$h
    cols <- case$trees[[tree]]$cols
    total <- 0
    H <- n <- rep(0, max(st$nsets, 1))
    for (c in which(ch$active & ch$weight > 0)) {
        w <- ch$weight[c]
        if (st$fixed[c]) {
            total <- total + w * h[c] * unit
        } else if (!is.na(st$set[c])) {
            s <- st$set[c] + 1
            H[s] <- H[s] + w * h[c]
            n[s] <- n[s] + w
        } else if (!is.null(cols)) {
            total <- total + w * own(cols[[c]], cc$kc[c])
        } else {
            total <- total + w * own(h[c] / ch$least[c], cc$kc[c])
        }
    }
    for (s in which(n > 0)) {
        a <- H[s] / n[s]
        ks <- if (st$multik && !is.na(cc$ks[s])) cc$ks[s] else k
        factor <- if (st$multik) (ks + 1) / (k + 1) else 1
        total <- total + factor * n[s] * a / (ks + a)
    }
    total
}

cases <- list(
    read_xiw_case("asher_nonadditive", "nonadd", minmax = "minmax_asher2005"),
    read_xiw_case("asher_wide_cells", "nonadd", minmax = "minmax_asher2005"),
    read_xiw_case("zilla_nonadditive", "nonadd", dna = TRUE, minmax = "minmax_zilla_slice"),
    read_xiw_case("asher_additive", "add"),
    read_xiw_case("oleary_sankoff", "sankoff"),
    read_xiw_case("dikow_cstree", "cstree"),
    read_xiw_case("continuous", "cont"),
    read_xiw_case("mixed_continuous", "mixed", minmax = "minmax_asher2005")
)

configs <- NULL
scores <- NULL
for (case in cases) {
    settings <- settings_for(case)
    for (sname in names(settings)) {
        st <- settings[[sname]]
        configs <- rbind(configs, data.frame(case = case$name, setting = sname, konk = st$konk,
                                             commands = st$cmd))
        s <- vapply(seq_along(case$trees), function(t) tree_score(case, st, t), 0)
        scores <- rbind(scores, data.frame(case = case$name, setting = sname,
                                           tree = seq_along(s) - 1, score = sprintf("%.12f", s)))
    }
    cat(case$name, ":", case$nc, "characters,", length(settings), "settings\n")
}
write.table(configs, file.path(out, "xiw_configs.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
write.table(scores, file.path(out, "xiw_scores.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)

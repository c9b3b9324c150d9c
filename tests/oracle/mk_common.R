# What the Mk oracle scripts share: the cells of a matrix that ZEM wrote back ("xread*" dump) as
# sets of states, and phangorn's view of chosen characters with the levels 0..G-1.
# Sourced by make_mk_oracle.R and make_single_path_oracle.R; runs nothing by itself.
# The cells of a native matrix as sets of states ("?" = NA).
read_dump <- function(file) {
    lines <- readLines(file)
    at <- grep("^&\\[num\\]", lines)
    rows <- lines[(at + 1):length(lines)]
    rows <- rows[grepl("^[A-Za-z]", rows)]
    taxa <- character(0)
    cells <- list()
    for (r in rows) {
        parts <- strsplit(trimws(r), "[ \t]+")[[1]]
        taxa <- c(taxa, parts[1])
        s <- parts[2]
        tok <- regmatches(s, gregexpr("\\[[0-9]+\\]|.", s))[[1]]
        cells[[length(cells) + 1]] <- tok
    }
    list(taxa = taxa, cells = cells)
}

# A phyDat of the chosen characters with levels 0..G-1.
as_phydat <- function(d, chars, G) {
    levels <- as.character(0:(G - 1))
    codes <- c(levels, "?")
    contrast <- rbind(diag(G), rep(1, G))
    m <- matrix("", length(d$taxa), length(chars))
    for (i in seq_along(d$taxa)) {
        tok <- d$cells[[i]][chars + 1]
        for (j in seq_along(tok)) {
            t <- tok[j]
            if (nchar(t) > 1) {
                states <- as.integer(strsplit(gsub("[][]", "", t), "")[[1]])
                states <- states[states < G]
                code <- paste0("{", paste(states, collapse = ""), "}")
                if (!(code %in% codes)) {
                    codes <- c(codes, code)
                    row <- rep(0, G)
                    row[states + 1] <- 1
                    contrast <- rbind(contrast, row)
                }
                t <- code
            }
            m[i, j] <- t
        }
    }
    dimnames(contrast) <- list(codes, levels)
    rownames(m) <- d$taxa
    phyDat(m, type = "USER", contrast = contrast)
}


#!/usr/bin/Rscript
# ape as an independent reader of the files that ZEM exports. Prints what ape reads, in the
# same plain form as roundtrip_dendropy.py, so that a test can compare the reading of an
# exported file with the reading of the file ZEM read in the first place:
#
#   roundtrip_ape.R matrix FILE SCHEMA KIND [numbers]
#       SCHEMA nexus (read.nexus.data) or fasta (read.FASTA); KIND dna, protein or standard.
#       One line per taxon: the name, a tab, the cells separated by blanks: "?" (missing), one
#       state symbol, or "{...}" with the symbols of a set (nucleotides in the order A G C T -,
#       IUPAC codes taken as their sets). With "numbers", protein letters are written as the
#       state numbers ZEM gives them (A C D E F G H I K L M N P Q R S T V W Y U, then the gap,
#       as 0-9 and A-L). X is written "?" and so is "-" in standard data (ZEM reads them so).
#       A standard FASTA file is read by phangorn's read.phyDat (ape reads only DNA and
#       protein FASTA); there "-" is kept as it is, since ZEM writes no gap in standard data.
#   roundtrip_ape.R trees FILE SCHEMA [NAMES]
#       SCHEMA newick (read.tree) or nexus (read.nexus). One line per tree: its splits
#       (unrooted, trivial ones left out), each the sorted names of the side without the first
#       name in sort order, joined by ","; splits separated by " | " and sorted. With NAMES (a
#       file of one name a line), a terminal labelled k is the name on line k.
#   roundtrip_ape.R tags FILE SCHEMA [NAMES]
#       The labels and branch lengths of every tree: one line per node, sorted, "SIDE | LABEL
#       | LENGTH" with SIDE a terminal's name, the side of an inner node's split as above, or
#       "(root)"; "-" for no label or no length (lengths written with "%g"). NAMES as above.
#   roundtrip_ape.R sites FILE
#       The number of sites that phangorn's read.phyDat reads from a NEXUS DNA matrix
#       ("phangorn is not installed" without it).
#
#   roundtrip_ape.R batch
#       reads jobs from the standard input, one a line: an output file and the words of one
#       of the forms above ("OUT matrix FILE SCHEMA KIND [numbers]"); each listing goes to
#       its file (one start of R for many files).
#
# Exit status 77 when ape is missing.
if (!suppressWarnings(requireNamespace("ape", quietly = TRUE))) {
    cat("ape is not installed\n")
    quit(status = 77)
}
invisible(Sys.setlocale("LC_COLLATE", "C"))

protein <- strsplit("ACDEFGHIKLMNPQRSTVWYU-", "")[[1]]
numbers <- strsplit("0123456789ABCDEFGHIJKL", "")[[1]]
dna_order <- c("A", "G", "C", "T", "-")
iupac <- list(R = "AG", Y = "CT", W = "AT", S = "GC", M = "AC", K = "GT", B = "GCT",
              D = "AGT", H = "ACT", V = "AGC", N = "AGCT")

cell_text <- function(cell, kind, as_numbers, keep_gaps = FALSE) {
    cell <- toupper(cell)
    if (cell == "?") return("?")
    if (kind == "protein" && cell == "X") return("?")
    if (kind == "standard" && cell == "-") return(if (keep_gaps) "-" else "?")
    symbols <- strsplit(gsub("[{}()]", "", cell), "/")[[1]]
    if (length(symbols) == 1 && nchar(symbols) > 1) symbols <- strsplit(symbols, "")[[1]]
    if (kind == "dna") {
        symbols <- unlist(lapply(symbols, function(s)
            if (!is.null(iupac[[s]])) strsplit(iupac[[s]], "")[[1]] else s))
        symbols <- dna_order[dna_order %in% symbols]
    } else if (kind == "protein" && as_numbers) {
        symbols <- numbers[match(symbols, protein)]
        symbols <- numbers[numbers %in% symbols]
    } else {
        symbols <- sort(unique(symbols))
    }
    if (length(symbols) == 1) return(symbols)
    paste0("{", paste(symbols, collapse = ""), "}")
}

# A standard FASTA file read by phangorn: one vector of cell symbols per taxon, in file order;
# "?" and "-" stay apart (each is its own ambiguity code).
read_standard_fasta <- function(path) {
    if (!suppressWarnings(requireNamespace("phangorn", quietly = TRUE)))
        stop("phangorn is needed to read a standard FASTA file")
    data <- phangorn::read.phyDat(path, format = "fasta", type = "USER",
                                  levels = c(0:9, LETTERS[1:22]), ambiguity = c("?", "-"))
    cells <- as.character(data)
    seqs <- lapply(seq_len(nrow(cells)), function(i) cells[i, ])
    names(seqs) <- rownames(cells)
    seqs
}

list_matrix <- function(path, schema, kind, as_numbers, out) {
    keep_gaps <- FALSE
    if (schema == "fasta" && kind == "standard") {
        seqs <- read_standard_fasta(path)
        keep_gaps <- TRUE
    } else if (schema == "fasta") {
        seqs <- as.character(ape::read.FASTA(path, type = if (kind == "protein") "AA" else "DNA"))
    } else {
        seqs <- ape::read.nexus.data(path)
    }
    for (name in names(seqs)) {
        cells <- vapply(seqs[[name]], cell_text, "", kind = kind, as_numbers = as_numbers,
                        keep_gaps = keep_gaps)
        cat(name, "\t", paste(cells, collapse = " "), "\n", sep = "", file = out)
    }
}

# With names (a file of one name a line), a terminal labelled k gets the name on line k.
read_trees <- function(path, schema, names_file = NULL) {
    trees <- if (schema == "nexus") ape::read.nexus(path) else ape::read.tree(path)
    # trees read with a translation table share their tip labels until uncompressed
    trees <- if (inherits(trees, "phylo")) list(trees) else unclass(ape::.uncompressTipLabel(trees))
    if (is.null(names_file)) return(trees)
    names <- readLines(names_file)
    lapply(trees, function(tree) {
        tree$tip.label <- names[as.integer(tree$tip.label)]
        tree
    })
}

list_trees <- function(path, schema, out, names_file = NULL) {
    trees <- read_trees(path, schema, names_file)
    for (tree in trees) {
        names <- sort(tree$tip.label)
        first <- names[1]
        splits <- character(0)
        parts <- ape::prop.part(tree)
        labels <- attr(parts, "labels")
        for (part in parts) {
            below <- labels[part]
            side <- if (first %in% below) setdiff(names, below) else below
            if (length(side) >= 2 && length(side) <= length(names) - 2)
                splits <- c(splits, paste(sort(side), collapse = ","))
        }
        cat(paste(sort(unique(splits)), collapse = " | "), "\n", sep = "", file = out)
    }
}

list_tags <- function(path, schema, out, names_file = NULL) {
    for (tree in read_trees(path, schema, names_file)) {
        names <- sort(tree$tip.label)
        n <- length(tree$tip.label)
        parts <- ape::prop.part(tree)
        labels <- attr(parts, "labels")
        node_label <- function(v) {
            l <- if (is.null(tree$node.label)) "" else tree$node.label[v - n]
            if (is.na(l) || l == "") "-" else l
        }
        rows <- paste("(root) |", node_label(n + 1), "| -")
        for (i in seq_len(nrow(tree$edge))) {
            v <- tree$edge[i, 2]
            len <- if (is.null(tree$edge.length)) NA else tree$edge.length[i]
            len <- if (is.na(len)) "-" else sprintf("%g", len)
            if (v <= n) {
                rows <- c(rows, paste(tree$tip.label[v], "| - |", len))
            } else {
                below <- labels[parts[[v - n]]]
                side <- if (names[1] %in% below) setdiff(names, below) else below
                rows <- c(rows, paste(paste(sort(side), collapse = ","), "|", node_label(v), "|", len))
            }
        }
        cat(sort(rows), sep = "\n", file = out)
        cat("\n", file = out)
    }
}

count_sites <- function(path, out) {
    if (!suppressWarnings(requireNamespace("phangorn", quietly = TRUE))) {
        cat("phangorn is not installed\n", file = out)
        return()
    }
    data <- suppressMessages(phangorn::read.phyDat(path, format = "nexus", type = "DNA"))
    cat(sum(attr(data, "weight")), "sites\n", file = out)
}

run <- function(words, out) {
    if (length(words) >= 4 && words[1] == "matrix") {
        list_matrix(words[2], words[3], words[4], length(words) > 4 && words[5] == "numbers", out)
    } else if (length(words) %in% 3:4 && words[1] == "trees") {
        list_trees(words[2], words[3], out, if (length(words) == 4) words[4])
    } else if (length(words) %in% 3:4 && words[1] == "tags") {
        list_tags(words[2], words[3], out, if (length(words) == 4) words[4])
    } else if (length(words) == 2 && words[1] == "sites") {
        count_sites(words[2], out)
    } else {
        stop("usage: roundtrip_ape.R matrix FILE SCHEMA KIND [numbers] | trees FILE SCHEMA ",
             "[NAMES] | tags FILE SCHEMA [NAMES] | sites FILE | batch")
    }
}

args <- commandArgs(trailingOnly = TRUE)
if (identical(args, "batch")) {
    input <- file("stdin")
    lines <- readLines(input)
    close(input)
    for (line in lines) {
        words <- strsplit(trimws(line), "[[:space:]]+")[[1]]
        if (length(words) == 0 || words[1] == "") next
        out <- file(words[1], "w")
        run(words[-1], out)
        close(out)
    }
} else {
    run(args, stdout())
}

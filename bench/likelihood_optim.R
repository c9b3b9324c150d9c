# Peer figures of bench/likelihood_optim.sh: phangorn's optim.pml(optEdge = TRUE), one run, on the
# trees the bench gives ZEM.
# - Rscript bench/likelihood_optim.R trees ZILLA OUT: the neighbour-joining trees (Hamming
#   distances, rooted at the first taxon, resolved; tips numbered from 0 within the slice) of
#   three slices of 50 taxa of the rbcL matrix ZILLA (taxa 0-49, 150-199, 300-349), into OUT.
# - Rscript bench/likelihood_optim.R dna ZILLA TREES: per tree of TREES, the CPU seconds of one
#   optim.pml under JC from the least-squares lengths (nnls.phylo) and the -lnL reached.
# - Rscript bench/likelihood_optim.R hard TSV DIR: per row of tests/oracle/likhard.tsv, the CPU
#   seconds of one optim.pml under ER (the row's model: states 0-3 for "lik", 0..k-1 for "mk")
#   from every edge at 0.1, and the -lnL reached.
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
cpu <- function(expr) {
    t0 <- proc.time()
    force(expr)
    t <- proc.time() - t0
    t[["user.self"]] + t[["sys.self"]]
}
slices <- list(1:50, 151:200, 301:350)
zilla <- function(path) {
    lines <- readLines(path)
    rows <- lines[5:504]
    seqs <- sub("^\\S+\\s+", "", rows)
    m <- do.call(rbind, strsplit(tolower(seqs), ""))
    m[m == "-"] <- "?"
    rownames(m) <- sub("\\s.*$", "", rows)
    m
}
if (args[1] == "trees") {
    m <- zilla(args[2])
    out <- character(0)
    for (s in slices) {
        x <- phyDat(m[s, ], type = "DNA")
        names <- rownames(m)[s]
        tree <- NJ(dist.hamming(x))
        tree <- multi2di(root(tree, names[1], resolve.root = TRUE))
        tree$edge.length <- NULL
        tree$tip.label <- as.character(match(tree$tip.label, names) - 1)
        out <- c(out, write.tree(tree))
    }
    writeLines(out, args[3])
} else if (args[1] == "dna") {
    m <- zilla(args[2])
    trees <- readLines(args[3])
    for (i in seq_along(slices)) {
        x <- phyDat(m[slices[[i]], ], type = "DNA")
        tree <- read.tree(text = trees[i])
        tree$tip.label <- rownames(m)[slices[[i]]][as.integer(tree$tip.label) + 1]
        tree <- nnls.phylo(unroot(tree), dist.hamming(x))
        tree$edge.length[tree$edge.length < 1e-8] <- 1e-8
        fit <- pml(tree, x, model = "JC")
        took <- cpu(opt <- optim.pml(fit, optEdge = TRUE, control = pml.control(trace = 0)))
        cat(sprintf("%d\t%.4f\t%.6f\n", i - 1, took, -opt$logLik))
    }
} else if (args[1] == "hard") {
    rows <- read.delim(args[2], header = FALSE, stringsAsFactors = FALSE, quote = "")
    for (r in seq_len(nrow(rows))) {
        case <- rows[r, 1]
        k <- if (rows[r, 4] == "lik") 4 else rows[r, 2]
        lines <- readLines(file.path(args[3], paste0("likhard_", case, ".dat")))
        body <- lines[4:(which(lines == ";")[1] - 1)]
        m <- do.call(rbind, strsplit(sub("^\\S+\\s+", "", body), ""))
        rownames(m) <- as.character(seq_len(nrow(m)) - 1)
        m[!(m %in% as.character(0:(k - 1)))] <- "?"
        contrast <- rbind(diag(k), rep(1, k))
        dimnames(contrast) <- list(c(as.character(0:(k - 1)), "?"), as.character(0:(k - 1)))
        x <- phyDat(m, type = "USER", contrast = contrast)
        tree <- unroot(read.tree(text = rows[r, 6]))
        tree$edge.length <- rep(0.1, nrow(tree$edge))
        fit <- pml(tree, x, model = "ER")
        took <- cpu(opt <- optim.pml(fit, optEdge = TRUE, control = pml.control(trace = 0)))
        cat(sprintf("%s\t%s\t%s\t%.4f\t%.6f\n", case, rows[r, 3], rows[r, 4], took, -opt$logLik))
    }
}

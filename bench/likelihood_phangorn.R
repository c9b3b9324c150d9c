# The peer figures of bench/likelihood.sh: reads the bundled 500-taxon rbcL matrix, and either
# writes the neighbour-joining tree (Hamming distances, rooted at the first taxon, resolved,
# tips as taxon numbers from 0) into the file given after "tree", or times pml and
# optim.pml(optEdge = TRUE) under JC on the tree in the file given after "time".
# Usage: Rscript bench/likelihood_phangorn.R tree|time FILE [zilla.dat]
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
data <- if (length(args) > 2) args[3] else "examples/zilla.dat"
lines <- readLines(data)
rows <- lines[5:504]
names <- sub("\\s.*$", "", rows)
seqs <- sub("^\\S+\\s+", "", rows)
m <- do.call(rbind, strsplit(tolower(seqs), ""))
m[m == "-"] <- "?"
rownames(m) <- names
x <- phyDat(m, type = "DNA")
if (args[1] == "tree") {
    tree <- NJ(dist.hamming(x))
    tree <- multi2di(root(tree, names[1], resolve.root = TRUE))
    tree$edge.length <- NULL
    tree$tip.label <- as.character(match(tree$tip.label, names) - 1)
    write.tree(tree, args[2])
} else {
    tree <- read.tree(args[2])
    tree$tip.label <- names[as.integer(tree$tip.label) + 1]
    tree <- unroot(tree)
    tree <- nnls.phylo(tree, dist.hamming(x))
    tree$edge.length[tree$edge.length < 1e-8] <- 1e-8
    t1 <- system.time(fit <- pml(tree, x, model = "JC"))[["elapsed"]]
    t2 <- system.time(opt <- optim.pml(fit, optEdge = TRUE,
                                       control = pml.control(trace = 0)))[["elapsed"]]
    cat(sprintf("phangorn pml %.2f s; optim.pml(optEdge = TRUE) %.2f s to -lnL %.2f\n", t1, t2,
                -opt$logLik))
}

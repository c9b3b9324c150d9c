# Simulates the 2,000-taxon DNA matrix of bench/parallel_speed.sh with phangorn's simSeq:
# 1,398 sites (as many as Zilla's rbcL) on a random tree of 2,000 taxa whose internal branches
# are a twentieth of the length of its terminal ones (little signal for the groups, as in
# Zilla, so that the search is hard, not only the matrix homoplastic: TBR of a Wagner tree
# stops some 35 steps above what "xmult" finds), the sites in four rate
# classes (a discrete gamma, shape 0.5, as rbcL's codon positions spread their rates), the
# branch lengths scaled so that the consistency index of the matrix on its own tree is the
# target (Zilla's: 1,903 minimum steps on a shortest length of 16,531, 0.115). The tree is
# scaled by bisection on the index, the seed fixed, so the matrix is the same at every run.
# Usage: Rscript parallel_sim2000.R OUT.dat [TARGET_CI] [SEED] [INTERNAL/TERMINAL]
suppressPackageStartupMessages(library(phangorn))
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) >= 1) args[1] else "sim2000.dat"
target <- if (length(args) >= 2) as.numeric(args[2]) else 1903 / 16531
seed <- if (length(args) >= 3) as.integer(args[3]) else 20881L
inner <- if (length(args) >= 4) as.numeric(args[4]) else 0.05
ntax <- 2000
nsites <- 1398
set.seed(seed)
tree <- rtree(ntax, tip.label = sprintf("T%04d", seq_len(ntax)))
internal <- tree$edge[, 2] > ntax
tree$edge.length[internal] <- tree$edge.length[internal] * inner
# Four equally likely rate classes of a gamma of shape 0.5 (their means), a class per site.
shape <- 0.5
cuts <- qgamma(c(0, 0.25, 0.5, 0.75, 1), shape, shape)
rates <- sapply(1:4, function(k) {
    lo <- cuts[k]; hi <- cuts[k + 1]
    (pgamma(hi, shape + 1, shape) - pgamma(lo, shape + 1, shape)) / 0.25
})
classes <- sample(1:4, nsites, replace = TRUE)
simulate <- function(scale) {
    set.seed(seed + 1)
    t <- tree
    t$edge.length <- t$edge.length * scale
    parts <- lapply(1:4, function(k) {
        n <- sum(classes == k)
        if (n == 0) return(NULL)
        as.character(simSeq(t, l = n, type = "DNA", rate = rates[k]))
    })
    m <- matrix("", ntax, nsites, dimnames = list(tree$tip.label, NULL))
    for (k in 1:4) if (!is.null(parts[[k]])) m[, classes == k] <- parts[[k]][tree$tip.label, ]
    phyDat(m, type = "DNA")
}
ci_of <- function(data) CI(tree, data)
lo <- 0.0005; hi <- 0.2
for (step in 1:14) {
    mid <- sqrt(lo * hi)
    ci <- ci_of(simulate(mid))
    cat(sprintf("scale %.4f: CI %.4f\n", mid, ci))
    if (ci > target) lo <- mid else hi <- mid
}
scale <- sqrt(lo * hi)
data <- simulate(scale)
cat(sprintf("scale %.4f: CI %.4f on its tree (target %.4f), parsimony length %d on it\n",
            scale, ci_of(data), target, parsimony(tree, data)))
m <- as.character(data)
con <- file(out, "w")
writeLines(c("nstates dna;", "xread",
             sprintf("'%d taxa simulated with simSeq (seed %d, CI %.3f on its tree)'", ntax, seed,
                     ci_of(data)),
             sprintf("%d %d", nsites, ntax)), con)
for (i in seq_len(ntax)) writeLines(paste0(rownames(m)[i], " ", paste(m[i, ], collapse = "")), con)
writeLines(c(";", "proc/;"), con)
close(con)
write.tree(tree, sub("\\.dat$", ".tre", out))

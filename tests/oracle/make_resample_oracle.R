# Makes the stored values of the resampling tests (ResampleOracle in unit_search):
#  - "consensus NAME CLADES": ape's strict consensus() of every shortest tree that phangorn's
#    branch and bound (bab) finds on each of the six matrices of search_lengths.tsv; "qnelsen"
#    with "ienum" as its replicate search must give exactly this tree.
#  - "boot NAME COUNT CLADE": on two real matrices of 12 taxa, phangorn's standard bootstrap
#    (bootstrap.phyDat, 200 replicates, each a random-addition tree improved by
#    optim.parsimony) and prop.clades: the groups found in 90 % or more of the replicates, with
#    their count; "resample boot" must give each of them 75 % or more.
# Clades are keyed as clade_keys (oracle_common.R) writes them: rooted on the first taxon.
# Run only when regenerating, from the repository's top folder:
#   Rscript tests/oracle/make_resample_oracle.R
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the tests themselves do not.
# Writes resample_oracle.tsv.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))
out <- "tests/oracle"
assignInNamespace("lowerBound", exact_lower_bound, "phangorn")

expected <- read.delim(file.path(out, "search_lengths.tsv"), stringsAsFactors = FALSE)
dna <- c(mites = FALSE, asher12 = FALSE, primates = TRUE, cytb10 = TRUE, replicase = TRUE,
         zakon11 = TRUE)
read_case <- function(name) {
    read_native_phydat(file.path(out, paste0("search_", name, ".dat")), dna[[name]])
}

# The clades of a tree rooted on the first taxon, one key each.
tree_keys <- function(tr, names) strsplit(clade_keys(tr, names), " ", fixed = TRUE)[[1]]

lines <- character(0)
for (name in expected$name) {
    m <- read_case(name)
    best <- bab(m$data, trace = 0)
    if (inherits(best, "phylo")) best <- c(best)
    strict <- consensus(best, p = 1)
    keys <- clade_keys(strict, m$names)
    # The strict consensus holds exactly the clades that every shortest tree holds.
    shared <- Reduce(intersect, lapply(best, tree_keys, names = m$names))
    stopifnot(identical(sort(shared), sort(tree_keys(strict, m$names))))
    lines <- c(lines, sprintf("consensus\t%s\t%s", name, keys))
    cat(sprintf("%-10s %i shortest trees, %i clades in their strict consensus\n", name,
                length(best), length(shared)))
}

set.seed(1)
for (name in c("primates", "mites")) {
    m <- read_case(name)
    reps <- bootstrap.phyDat(m$data, function(x) optim.parsimony(random.addition(x), x, trace = 0),
                             bs = 200)
    rooted <- lapply(reps, root, outgroup = m$names[1], resolve.root = TRUE)
    class(rooted) <- "multiPhylo"
    majority <- root(consensus(rooted, p = 0.5), outgroup = m$names[1], resolve.root = TRUE)
    counts <- prop.clades(majority, rooted, rooted = TRUE)
    parts <- prop.part(majority)
    labels <- attr(parts, "labels")
    n <- length(m$names)
    for (i in seq_along(parts)) {
        p <- parts[[i]]
        if (length(p) < 2 || length(p) > n - 2 || is.na(counts[i]) || counts[i] < 180) next
        key <- paste(sort(match(labels[p], m$names) - 1), collapse = ",")
        lines <- c(lines, sprintf("boot\t%s\t%i\t%s", name, counts[i], key))
    }
    cat(sprintf("%-10s bootstrap: %i groups at 90 %% or more\n", name,
                sum(grepl(paste0("^boot\t", name, "\t"), lines))))
}
writeLines(lines, file.path(out, "resample_oracle.tsv"))

# Makes the lengths that phangorn's parsimony() gives the trees of an exclusive-sector job, for
# the test cmd.parallel.mpi_sector_scores.
# Run only when regenerating, from the repository's top folder, with a built ZEM and MPICH:
#   Rscript tests/oracle/make_sector_lengths.R build/zem
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the test itself does not.
#
# The job: 56 taxa of Loconte 1991 (tests/cmd/parallel/_sector_loconte56.dat), a Wagner tree
# (seed 1), four exclusive sectors of it sent to four tasks (the master and a pool of four
# under mpiexec) that each run "xmult" on their sector; "pzem get" stores their trees grafted
# back into the whole tree and, last, the combination of their best sector trees. phangorn
# scores every tree as Fitch parsimony of the same matrix (every character unordered, of
# weight 1; "?" missing, bracketed cells as sets of states).
# Writes sector_lengths.tsv: tree (its number in ZEM's buffer: 0 the Wagner tree, the last the
# combination), length.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))

zem <- normalizePath(commandArgs(trailingOnly = TRUE)[1])
out <- "tests/oracle"
matrix_file <- normalizePath("tests/cmd/parallel/_sector_loconte56.dat")

m <- read_native_rows(matrix_file)
names <- m$names
sets <- lapply(seq_len(nrow(m$cells)), function(t) lapply(m$cells[t, ], function(cell) {
    if (cell %in% c("?", "-")) return(NULL)
    sort(unique(strsplit(gsub("[][]", "", cell), "")[[1]]))
}))
view <- user_phydat(names, sets, function(tokens, levels)
    c(levels, setdiff(sort(unique(as.vector(tokens))), c(levels, "?")), "?"))

work <- tempfile("sectors")
dir.create(work)
old <- setwd(work)
commands <- paste("log stdout; proc", matrix_file, "; hold 100; rseed 1;",
                  "mult=rep 1 hold 1 wagner; pzem begin s1 4 /sectors * 4 0 = xmult; return;",
                  "pzem get s1; export -= trees.tre; zzz;")
output <- system2("mpiexec", c("-disable-auto-cleanup", "-n", "1", zem, "bground",
                               shQuote(commands), ":", "-n", "4", zem, "mpi_slaveproc"),
                  stdout = TRUE, stderr = FALSE)
stopifnot(any(grepl("Combined results from sectors", output)))
trees <- read.tree("trees.tre")
setwd(old)
unlink(work, recursive = TRUE)

lengths <- vapply(trees, function(t) {
    t$tip.label <- names[as.integer(t$tip.label)]
    parsimony(t, view$data)
}, 0)
table <- data.frame(tree = seq_along(trees) - 1, length = lengths)
write.table(table, file.path(out, "sector_lengths.tsv"), sep = "\t", quote = FALSE,
            row.names = FALSE)
print(table)

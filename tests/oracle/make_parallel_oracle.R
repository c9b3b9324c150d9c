# Makes the lengths that phangorn's parsimony() gives the trees a parallel job's tasks return,
# for the test cmd.parallel.mpi_oracle.
# Run only when regenerating, from the repository's top folder, with a built ZEM and MPICH:
#   Rscript tests/oracle/make_parallel_oracle.R build/zem
# Needs R and phangorn (Debian: r-base-core r-cran-phangorn); the test itself does not.
#
# The job: three tasks (the master and a pool of three under mpiexec), each running
# "mult=replications 2 hold 5" from no trees on the 60-taxon slice of Zilla of
# fullopt_zilla_nonadditive.dat; "pzem get" stores their trees task after task (the groups
# Task_0_j1 to Task_2_j1 say how many each). phangorn scores them as Fitch parsimony of the same
# matrix (every character unordered, of weight 1; "?" and "-" missing, IUPAC codes and bracketed
# cells as sets of states).
# Writes parallel_job_lengths.tsv: task, tree (its number in the task's own set, from 0), length.
# The shared functions: oracle_common.R, in this script's own folder.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "oracle_common.R"))

zem <- normalizePath(commandArgs(trailingOnly = TRUE)[1])
out <- "tests/oracle"
matrix_file <- normalizePath(file.path(out, "fullopt_zilla_nonadditive.dat"))

# The matrix as letter sets: rows of single symbols and "[..]" sets.
lines <- readLines(matrix_file, warn = FALSE)
head <- grep("^[0-9]+ [0-9]+$", lines)[1]
end <- head + 1
while (!grepl("^;", lines[end])) end <- end + 1
rows <- strsplit(trimws(lines[(head + 1):(end - 1)]), "\\s+")
names <- vapply(rows, `[`, "", 1)
sets <- lapply(rows, function(r) {
    cells <- regmatches(r[2], gregexpr("\\[[^]]*\\]|.", r[2]))[[1]]
    lapply(cells, function(cell) {
        cell <- tolower(cell)
        if (cell %in% c("?", "-", "n")) return(NULL)
        if (startsWith(cell, "["))
            return(sort(unique(unlist(iupac_letters[strsplit(gsub("[][]", "", cell), "")[[1]]]))))
        iupac_letters[[cell]]
    })
})
view <- user_phydat(names, sets, function(tokens, levels)
    c(levels, setdiff(sort(unique(as.vector(tokens))), c(levels, "?")), "?"))

# The job's trees, exported with taxa numbered from 1, and how many each task returned.
work <- tempfile("parallel")
dir.create(work)
old <- setwd(work)
commands <- paste("log stdout; proc", matrix_file, "; pzem begin j1 3 / notrees = rseed;",
                  "mult=replications 2 hold 5; return; pzem get j1; export -= trees.tre;",
                  "tgroup; zzz;")
output <- system2("mpiexec", c("-n", "1", zem, "bground", shQuote(commands), ":", "-n", "3", zem,
                               "mpi_slaveproc"), stdout = TRUE, stderr = FALSE)
counts <- as.integer(sub(".*Task_[0-9]+_j1 \\(group [0-9]+, ([0-9]+) trees\\).*", "\\1",
                         grep("Task_[0-9]+_j1 \\(group", output, value = TRUE)))
trees <- read.tree("trees.tre")
setwd(old)
unlink(work, recursive = TRUE)
stopifnot(length(counts) == 3, sum(counts) == length(trees))

lengths <- vapply(trees, function(t) {
    t$tip.label <- names[as.integer(t$tip.label)]
    parsimony(t, view$data)
}, 0)
table <- data.frame(task = rep(0:2, counts), tree = unlist(lapply(counts, seq_len)) - 1,
                    length = lengths)
write.table(table, file.path(out, "parallel_job_lengths.tsv"), sep = "\t", quote = FALSE,
            row.names = FALSE)
print(table)

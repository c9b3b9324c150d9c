# The shortest length of the 10-taxon cytochrome b matrix of the parallel TBR tests
# (tests/cmd/parallel/_cytb10.dat), found and scored by phangorn: the parsimony ratchet from
# random addition trees, the best tree's Fitch length by parsimony() ("?" is any base).
# Writes ptbr_cytb10.tsv beside this script. From the repository's top folder:
#     Rscript tests/oracle/make_ptbr_oracle.R
suppressMessages(library(phangorn))
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", args[grep("^--file=", args)])))
top <- normalizePath(file.path(here, "..", ".."))
lines <- readLines(file.path(top, "tests", "cmd", "parallel", "_cytb10.dat"))
start <- grep("^[0-9]+ [0-9]+$", lines)[1]
dims <- as.integer(strsplit(lines[start], " ")[[1]])
rows <- lines[(start + 1):(start + dims[2])]
seqs <- lapply(strsplit(rows, " +"), function(f) strsplit(tolower(f[2]), "")[[1]])
names(seqs) <- sapply(strsplit(rows, " +"), `[`, 1)
stopifnot(all(lengths(seqs) == dims[1]))
data <- phyDat(seqs, type = "DNA")
set.seed(1)
best <- pratchet(data, trace = 0, minit = 50, k = 20)
len <- parsimony(best, data)
write.table(data.frame(matrix = "cytb10", length = len),
            file.path(here, "ptbr_cytb10.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
cat("cytb10", len, "\n")

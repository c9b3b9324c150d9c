# Makes the expected value of tests/cmd/likelihood/mk_priors_root.run with phangorn (2.11):
# "fixlik" of the ladder tree (A (B (C (D (E (F (G (H (I J))))))))) of tests/cmd/likelihood/_mk.dat,
# every branch 0.1, under the common empirical priors and each character's own state space.
# The priors are the state counts over the cells of the three characters with data (17, 10 and 3
# of 30 for states 0, 1, 2); a character of k states takes them among its own states, scaled to
# sum to 1. ZEM's transitions over a length t are f_j + (d_ij - f_j) e^(-t G/(G-1)) with G = 3,
# the common space; phangorn's F81 ("ER" with bf) takes e^(-t / (1 - sum f^2)), so every length
# is given to phangorn as t G/(G-1) (1 - sum f^2), character by character. The tree is unrooted:
# the two branches at the root join into A's branch of 0.2.
# Run from the repository's top folder:
#     Rscript tests/oracle/make_mk_priors_oracle.R
suppressMessages(library(phangorn))
taxa <- LETTERS[1:10]
chars <- list(c(0, 0, 1, 1, 0, 0, 1, 1, 1, 1), c(0, 1, 1, 2, 0, 2, 0, 1, 2, 0),
              c(0, 0, 1, 0, 0, 0, 0, 0, 0, 0))
counts <- table(factor(unlist(chars), levels = 0:2))
f <- as.numeric(counts) / sum(counts)
G <- 3
tree <- read.tree(text = paste0("(A:0.2,B:0.1,(C:0.1,(D:0.1,(E:0.1,(F:0.1,(G:0.1,(H:0.1,",
                                "(I:0.1,J:0.1):0.1):0.1):0.1):0.1):0.1):0.1):0.1);"))
total <- 0
for (ch in chars) {
    k <- max(ch) + 1
    bf <- f[1:k] / sum(f[1:k])
    x <- phyDat(matrix(as.character(ch), ncol = 1, dimnames = list(taxa, NULL)), type = "USER",
                levels = as.character(0:(k - 1)))
    scaled <- tree
    scaled$edge.length <- scaled$edge.length * G / (G - 1) * (1 - sum(bf^2))
    total <- total - pml(scaled, x, bf = bf, model = "ER")$logLik
}
cat(sprintf("%.6f\n", total))

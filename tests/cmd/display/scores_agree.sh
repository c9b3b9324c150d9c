# The numbers of the tree score reports held to each other, for every tree of each kind of
# data: the table of "scores" (the weighting in force), of "length" or "fit" (implied
# weighting off or on for the command), the macro language's "score[T]", "length[T]" or
# "fit[T]" (taken from the search's packed matrix where it can score the tree), and the sum of
# the per-character table of "cscores T" over the active characters. Each row: data, weighting,
# tree, the values in that order, and "ok" when all agree within 1e-4.
#   kinds      non-additive, additive, step-matrix (costs 1 and 2), a character of weight 2
#              and an inactive one; a polytomy and a tree lacking two taxa (_scores_kinds.dat);
#              also auto-weighted (binary trees only), under extended implied weighting, and
#              soft with no step-matrix character
#   continuous one continuous and one discrete character (_scores_cont.dat)
#   landmark   two configurations of one landmark point (_cond_landmark.dat); "length[T]"
#              gives their unweighted length, so only "score[T]" is held to the tables
#   mixed      a landmark point and two discrete characters (_cond_mixed.dat)
#   ambiguous  a set of ambiguous homology (_cond_ambaln.dat)
# "scores !" (soft polytomies) is held to "softlength[T]" or "softscore[T]" alike.
export LC_ALL=C
# per tree: "ROW data weighting tree scores command score[T] name[T] sum-of-cscores", the sum
# taking each active character's value times its weight
body='loop 0 ntrees
  set s 0; maketable + cs; cscores #1; maketable -;
  loop 0 nchar if ('"'"'cs[#2]'"'"' >= 0) set s '"'"'s'"'"' + (weight[#2] * '"'"'cs[#2]'"'"'); end stop
  set a score[#1]; set b NAME[#1];
  quote ROW DATA WT #1 '"'"'sc[#1]'"'"' '"'"'cm[#1]'"'"' '"'"'a'"'"' '"'"'b'"'"' '"'"'s'"'"';
stop'
soft='loop 0 ntrees set a NAME[#1]; quote ROW DATA WT #1 '"'"'sc[#1]'"'"' '"'"'a'"'"'; stop'
rows() {  # rows DATA WT COMMAND NAME: the rows of one weighting
    local b=${body//NAME/$4}
    b=${b//DATA/$1}
    printf 'maketable + sc; scores; maketable -; maketable + cm; %s; maketable -; %s\n' \
        "$3" "${b//WT/$2}"
}
softrows() {  # softrows DATA NAME
    local b=${soft//NAME/$2}
    b=${b//DATA/$1}
    printf 'maketable + sc; scores !; maketable -; %s\n' "${b//WT/soft}"
}
session() {  # session DATA COMMANDS
    "$ZEM" bground "log stdout; macro=; macfloat 4; report-; var: sc[10] cm[10] cs[10] s a b;
        $2 quit;" </dev/null 2>&1 |
        awk '/^ROW / { ok = 1; for (i = 6; i <= NF; i++) { d = $i - $5; if (d > 1e-4 || d < -1e-4) ok = 0 }
                       $1 = ""; printf "%-60s %s\n", substr($0, 2), ok ? "ok" : "DIFFERS" }
             /^Sorry|ERROR|annot|must/ { print }'
}
# Implied weighting scores only trees that hold every taxon: "keep" drops those lacking some.
session kinds "proc _scores_kinds.dat; $(rows kinds equal length length)
    keep 3; vodu = 3; $(rows kinds k3 fit fit) keep 2; vodu + 3; $(rows kinds auto length score)"
session kinds "proc _scores_kinds.dat; ccode ) 3; $(softrows kinds softlength)"
# Extended implied weighting: one character of a concavity of its own, a model of missing entries.
session kinds "vodu =; proc _scores_kinds.dat; keep 3; xvodu =; xvodu ( * 0.5 < 4; xvodu ( 0 / 10;
    $(rows kinds xiw fit score)"
session continuous "proc _scores_cont.dat; proc _scores_trees.run; $(rows continuous equal length length)
    $(softrows continuous softlength) keep 3; vodu = 3; $(rows continuous k3 fit fit)
    $(softrows continuous softfit)"
# A landmark character's "length[T]" is its unweighted length: its factor acts in the score.
session landmark "proc _cond_landmark.dat; $(rows landmark equal length score)
    vodu = 3; $(rows landmark k3 fit fit)"
session mixed "proc _cond_mixed.dat; $(rows mixed equal length score) vodu = 3; $(rows mixed k3 fit fit)"
session ambiguous "xlinks = 3+; proc _cond_ambaln.dat; $(rows ambiguous equal length length)
    vodu = 3; $(rows ambiguous k3 fit fit)"

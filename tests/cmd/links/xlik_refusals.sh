# Refusals of complexes under likelihood, in one session (../_session.sh): each case reads its
# matrix, defines its links and asks for the likelihood of a tree ("length &") or for the
# tables of "vlinks &". A penalized rule, members of different weights, mixed directional and
# mutual members, different numbers of covarying characters, "lset gstate", a loop through
# covarying characters (which packs once covariation is off), a comparison of three
# characters, two rules whose "can't start as" states together leave a dependent no state to
# arise in (and two that leave it one); then the errors of "vlinks &" itself: widths below 1,
# a complex that does not exist (given with "&", missing after it, or after the branch
# length), and terminals that break the rules; and narrow widths with a lone "." read as the
# branch length 0 (the priors) and the test of detailed balance. Each case first drops the data read before it with
# "nstates 16" and puts back the "lset" defaults.
export LC_ALL=C
four="xread 4 4 A 000- B 0110 C 1001 D 111-;"
three="xread 3 6 A 000 B 011 C 100 D 101 E 012 F 102; tread (A (B (C (D (E F)))));"
arise="xread 3 6 A 0-0 B 1-0 C 111 D 101 E 0-1 F 112; tread (A (B (C (D (E F)))));"
reset="nstates 16; lset dependence mutual covary yes nogstate;"
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r cmd; do
    eval "text=\"$cmd\""
    setup_case "=== $cmd" "$reset" "$text"
done <<'LIST'
$three xlinks 0:1 <+1 1 0 >; length &;
$three ccode /2 1; xlinks 0:1 < 1 0 >; length &;
$three xlinks 0:1 < 1 0 >; lset dependence directional = 1; length &;
$three xlinks 0:1 < 1 0 >; lset covary 3 = 1; length &;
$three xlinks 0:1 < 1 0 >; lset gstate; length &;
$three xlinks 0:1 < 1 0 > 1:1 < 0 0 >; length &;
$three xlinks 0:1 < 1 0 > 1:1 < 0 0 >; lset covary no; length &;
$four xlinks = 0=1=2 < 3 - >; vlinks & 0;
$arise xlinks = 0 0 < 1 - ! 0 >; xlinks = 2 0 < 1 - ! 1 >; length &;
$arise xlinks = 0 0 < 1 - ! 0 >; xlinks = 2 0 < 1 - ! 0 >; length &;
$three xlinks 0:1 < 1 0 >; vlinks & :0;
$three xlinks 0:1 < 1 0 >; vlinks & :4:0;
$three xlinks 0:1 < 1 0 >; vlinks & :4:2 &0 < .;
$three xlinks 0:1 < 1 0 >; vlinks & &3;
$three xlinks 0:1 < 1 0 >; vlinks & & ;
$three xlinks 0:1 < 1 0 >; vlinks & 0.5 1;
$three xlinks 0:1 < 1 1 >; vlinks & 0;
LIST
run_setup_session "macro=; report-; xlinks=4;" | grep -v '^Matrix\|^A character can have'

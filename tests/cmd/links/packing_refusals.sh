# Refusals and warnings of the packing of complexes, in one session (../_session.sh) where each
# case reads its matrix, defines its links and asks for the recoded states or the costs: a linked
# character of 8 states in 1-byte cells (and a superordinate of 16 and 32 in cells of 2 and 4),
# rules that no combination meets, more than 32,767 combinations, a single combination, a
# superfluous inapplicability rule, a dynamic link bringing a cost below 1, a user cost and a
# dynamic link that break the triangle inequality
# (checked by the repacking of "xlinks|2"), automatic serial limits with weights of 1, and
# serial homologs of mixed kinds; then the refusals of "vlinks"; last, searches with a complex
# defined, refused first because terminals break its rule. Each case first drops the data
# read before it with "nstates 16" (the default cells, unseen), so that reading the next
# matrix warns of nothing; reports are off, as in a background run. The last case, enabling
# no links before any data, runs in a session of its own.
export LC_ALL=C
two="xread 2 6 A 00 B 01 C 10 D 11 E 01 F 10;"
seven="nstates 8; xread 6 7 A 000000 B 111111 C 222222 D 333333 E 444444 F 555555 G 666666;"
eight="nstates 8; xread 2 8 A 00 B 11 C 22 D 33 E 44 F 55 G 66 H 77;"
# 16 and 32 states of the superordinate in cells of 2 and 4 bytes (its dependent has two)
sixteen="nstates 16; xread 2 16 T0 00 T1 11 T2 20 T3 31 T4 40 T5 51 T6 60 T7 71 T8 80 T9 91 T10 A0 T11 B1 T12 C0 T13 D1 T14 E0 T15 F1;"
thirtytwo="nstates 32; xread 2 32 T0 00 T1 11 T2 20 T3 31 T4 40 T5 51 T6 60 T7 71 T8 80 T9 91 T10 A0 T11 B1 T12 C0 T13 D1 T14 E0 T15 F1 T16 G0 T17 H1 T18 I0 T19 J1 T20 K0 T21 L1 T22 M0 T23 N1 T24 O0 T25 P1 T26 Q0 T27 R1 T28 S0 T29 T1 T30 U0 T31 V1;"
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r cmd; do
    eval "text=\"$cmd\""
    case "$cmd" in
    xlinks=0*)  # before any data: in a session of its own
        run_setup_session "macro=; report-; xlinks=4;" | grep -v '^Matrix\|^A character can have'
        new_session
        case_line "=== $cmd" "$text"
        run_session "macro=; report-;" | grep -v '^Matrix\|^A character can have' ;;
    *) setup_case "=== $cmd" "nstates 16;" "$text" ;;
    esac
done <<'LIST'
$eight xlinks 0:0 < 1 - >; vlinks !;
$sixteen xlinks 0:0 < 1 - >; vlinks !;
$thirtytwo xlinks 0:0 < 1 - >; vlinks !;
$two xlinks 0:0 < 1 0 > < 1 1 > 0:1 < 1 0 > < 1 1 >; vlinks !;
$seven xlinks 0:0 <+1 1 0 > <+1 2 0 > <+1 3 0 > <+1 4 0 > <+1 5 0 >; vlinks !;
$seven xlinks 0:0 <+1 1 0 > <+1 2 0 > <+1 3 0 > <+1 4 0 > <+1 5 0 >; vlinks !!;
$two xlinks 1:0 < 0 1 > 1:1 < 0 1 > 0:1 < 1 0 >; vlinks !;
xread 2 4 A 0- B 10 C 11 D 10; xlinks 0:0 < 1 - >; vlinks !;
$two xlinks 0:1 [-3 1 0>1 ]; vlinks =;
$two xlinks : 0 0>1 1 0>1 = 5; vlinks =; xlinks |2; vlinks =;
$two xlinks 0:1 [+3 1 0>1 ]; xlinks |2; vlinks =; vlinks 0;
$two xlinks * 0 1; vlinks =;
$two ccode + 0; xlinks * 0 1 / 3; vlinks =;
$two vlinks 0;
$two vlinks ! 0;
$two xlinks 0:0 < 1 - >; vlinks = 1;
$two xlinks 0:0 < 1 - >; vlinks ! 3;
$two xlinks 0:0 < 1 - >; vlinks 2;
$two xlinks 0:0 < 1 - >; vlinks > 0;
$two xlinks 0:0 < 1 - >; vlinks > 0 5 1;
$two xlinks 0:0 < 1 - >; vlinks > 1 0 1;
$two xlinks 0:0 < 1 - >; vlinks < 1 0 0;
$two xlinks 0:0 < 1 - >; vlinks < 0;
$two xlinks 0:0 < 1 - >; vlinks < 0 1 ?;
$two xlinks 0:0 < 1 - >; mult;
$two xlinks 0:0 < 1 - >; tread (A (B (C (D (E F))))); bbreak;
$two xlinks 0:0 < 1 - >; vlinks < 0 1 0 > 0;
$two xlinks 0:0 < 1 - >; vlinks *;
$two xlinks 0:0 < 1 - >; vlinks &;
xlinks=0; $two vlinks;
LIST

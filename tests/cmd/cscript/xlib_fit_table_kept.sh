# The script library's "impwtlist" builds a fit table of its own for the call. With the data
# read under implied weighting that table is sized for a user weighting function, longer than
# the one an optimization holds; the call gave the held table back but left the longer size in
# force, so that a later "whomo" read past the held table's end instead of refusing the step.
# On twelve taxa of binary characters the held table ends at six extra steps, the other at
# nine: with an optimization held, the fifth step costs what it costs with none, and the
# eighth is refused, before the list as after it.
export LC_ALL=C
printf 'xread\n4 12\n' >_twelve.dat
for t in 0 1 2 3 4 5 6 7 8 9 10 11; do
    printf 't%d %d%d%d%d\n' "$t" $((t % 2)) $((t / 2 % 2)) $((t / 3 % 2)) $((t / 6 % 2)) >>_twelve.dat
done
printf ';\ntread (t0 (t1 (t2 (t3 (t4 (t5 (t6 (t7 (t8 (t9 (t10 t11)))))))))));\n' >>_twelve.dat
printf 'void main() { printf("none held: %%g %%g\\n", whomo(5), whomo(8)); }\n' >_none.c
printf 'void main() { printf("held, score %%g: %%g\\n", score(0), whomo(5)); whomo(8); }\n' >_held.c
printf 'double d[64];\nvoid main() { int n = impwtlist(d); printf("%%d entries listed; score %%g: %%g\\n", n,
  score(0), whomo(5)); printf("eighth step: %%g\\n", whomo(8)); }\n' >_list.c
"$ZEM" bground 'log stdout; vodu = 3; proc _twelve.dat; runc _none.c; runc _held.c; zzz;' \
    </dev/null | grep -a "^none held\|^held\|Maximum"
"$ZEM" bground 'log stdout; vodu = 3; proc _twelve.dat; scores; runc _list.c; zzz;' \
    </dev/null | grep -a "listed\|^eighth\|Maximum"

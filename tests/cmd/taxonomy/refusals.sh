# Every refusal of "taxonomy", of the category lists and of the taxonomic forms of "outgroup",
# "taxname :" and "copytree [": each case reads _birds.tnt (twelve taxa, four trees) and runs
# the commands given, of which the last is refused; a background run shows the message and
# the place, and ends with status 255. The last cases run without data or without taxonomy.
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _birds.tnt; $case zzz;" </dev/null |
        sed '1,/^4 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
taxonomy -;
taxonomy x;
taxonomy * 0 /0 99;
taxonomy * 0 /0 3.99;
taxonomy * 0 /0 !;
taxonomy * 0 /0 Fish;
taxonomy * 0 /0 :ish;
taxonomy * 0 /13 Aves;
taxonomy * 0 /1>0 Aves;
taxonomy * 0 \0 Aves;
taxonomy * 0 \1>13 Aves;
taxonomy < 0 -0;
taxonomy & 0 2 3 > 3 32;
taxonomy & 0 2 3 > 1;
keep 0; taxonomy *;
tread (A1 A2 (M1 M2 M3)); taxonomy & 0 4;
taxonomy : 0 1;
taxonomy : 0 \ Aves;
taxonomy : 0 /1>14 Aves;
outgroup [Aves Mamm;
outgroup [;
outgroup [ 99;
taxname : = Aves;
taxname :M3 > Aves;
taxname :M3 = ;
taxname +40;
taxname :M3 = Aves + This_is_a_very_long_extension;
copytree [;
macro =; copytree [;
macro =; tread 'long' (A1 A2 A3 A4 A5 A6 M1 M2 M3 (M4 M5 M6)=Category_name_much_longer_than_the_names ); copytree [;
CASES
for case in "taxonomy;" "taxonomy /;" "xread 1 4 Alpha 0 Beta 1 Gamma 0 Delta 1 ; taxonomy;" \
    "xread 1 4 Alpha 0 Beta 1 Gamma 0 Delta 1 ; taxonomy =;" \
    "xread 1 4 Alpha 0 Beta 1 Gamma 0 Delta 1 ; outgroup [;" \
    "xread 1 4 Alpha 0 Beta 1 Gamma 0 Delta 1 ; taxname :Alpha = Aves;" \
    "xread 1 4 Alpha 0 Beta 1 Gamma 0 Delta 1 ; macro=; tread (Alpha Beta (Gamma Delta)=gd ); copytree [;" \
    "taxonomy =; xread 1 4 A@X_Y 0 B@X_Y 1 C@X 0 D@X 1 ; taxonomy -;"; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $case zzz;" </dev/null
    echo "status $?"
done

# With "macro+" a word that names a taxon stands for its number. With a taxonomy read from the
# names, the name cut at its categories ("A4" for A4@Anim_Aves_Gal) and the name of a category,
# in any case, do too: the category's number gives its name back through "$taxonomy".
# Without the taxonomy the cut name is unknown.
cp "$CMD_TESTS/cscript/_twin_birds.tnt" .
"$ZEM" bground "log /dev/null; macro=; macro+; proc _twin_birds.tnt; log stdout;
set 0 m3; set 1 A4; set 2 aves; set 3 Pas; set 4 Mamm+0;
quote '0' '1' [\$taxonomy '2'] [\$taxonomy '3'] [\$taxonomy '4'] [\$taxon '1'];
set 5 ('2'==aves)&&('3'!='2'); quote '5'; zzz;" </dev/null
echo "status $?"
sed 1d _twin_birds.tnt >_plain.tnt
"$ZEM" bground "log /dev/null; macro=; macro+; proc _plain.tnt; log stdout; set 0 A1; zzz;" </dev/null |
    grep Unrecognized
echo "status ${PIPESTATUS[0]}"

# The branch lengths of a complex reach the optimum as those of independent characters do: a
# complex whose rule restricts nothing (the dependent may take each of its three states) is its
# two members unlinked, so "mklik" of the linked pair must equal that of the two characters
# read without links, under any seed. Exact transition matrices ("noxbuffer"): the buffered
# ones are interpolated and differ in the fifth decimal.
export LC_ALL=C
tree="tread (t0 (t1 (t2 (t3 (t4 (t5 (t6 (t7 t8))))))));"
for seed in 1 3; do
    "$ZEM" bground "log stdout; xlinks=3; proc _free_complex.dat; lset noxbuffer;
        xlinks 0:1 < 1 0 1 2 >; $tree macro=; macfloat 6; var: x; rseed $seed;
        set x mklik[0]; quote linked, seed $seed: 'x';
        xlinks-; proc _free_complex.dat; $tree rseed $seed;
        set x mklik[0]; quote unlinked, seed $seed: 'x'; zzz;" </dev/null | grep 'linked, seed'
done

# File walks and the iterators of reconstructions and combinations inside each other's bodies:
# each stop word ends its own walk or iteration only ("killfiles" in a combination body lets the
# combinations go on and ends the walk after its pass, "killcomb" and "killrecs" in a file pass
# end the iteration, not the walk), "return" ends only the body it stands in, and an inner
# "combine" stopped in a file pass leaves the outer one going. A file walk's passes print
# nothing, so every body counts (n, k) and the counts are shown afterwards, with "$curfile"
# empty again. Then the words that belong to one kind of body, met in a body of another kind
# nested in it, are refused (each ends its run).
mkdir -p iwalk
for f in x.txt y.txt z.txt; do : >"iwalk/$f"; done
cases=(
  "combine 4 1 b forfiles iwalk/?.txt set n 'n'+1; if ('n'==2) killfiles; end stop set k 'k'+1; endcomb"
  "forfiles iwalk/?.txt combine 4 1 b set n 'n'+1; if ('n'==2) killcomb; end endcomb set k 'k'+1; stop"
  "forfiles iwalk/?.txt combine 4 1 b set n 'n'+1; if ('b[0]'==1) killfiles; end endcomb set k 'k'+1; stop"
  "forfiles iwalk/?.txt iterrecs 0 0 a set n 'n'+1; killrecs; endrecs set k 'k'+1; stop"
  "iterrecs 0 0 a forfiles iwalk/?.txt set n 'n'+1; killfiles; stop set k 'k'+1; endrecs"
  "combine 3 1 b forfiles iwalk/?.txt set n 'n'+1; return; set k 'k'+1; stop set k 'k'+10; endcomb"
  "forfiles iwalk/?.txt combine 3 1 b set n 'n'+1; return; endcomb set k 'k'+1; stop"
  "combine 2 1 b forfiles iwalk/?.txt combine 2 1 a set n 'n'+1; if ('a[0]'==0) killcomb; end endcomb stop set k 'k'+1; endcomb"
)
for c in "${cases[@]}"; do
    echo "=== $c"
    "$ZEM" bground "log /dev/null; proc _iter_five.dat; tread (t0 (t1 (t2 (t3 t4)))); log stdout;
macro=; var: a[10] b[10] n k; set n 0; set k 0;
$c
quote n 'n' k 'k' file \"\$curfile\"; zzz;" </dev/null | sed -n '/^Macros:/,$p' | tail -n +2 | grep -v '^ $'
    echo "status ${PIPESTATUS[0]}"
done
refused=(
  "combine 2 1 b forfiles iwalk/?.txt killcomb; stop endcomb"
  "travtree up 0 5 a forfiles iwalk/?.txt skipdes; stop endtrav"
  "forfiles iwalk/?.txt travtree up 0 5 a continue; endtrav stop"
)
for c in "${refused[@]}"; do
    echo "=== $c"
    "$ZEM" bground "log /dev/null; proc _iter_five.dat; tread (t0 (t1 (t2 (t3 t4)))); log stdout;
macro=; var: a[10] b[10];
$c
quote not reached; zzz;" </dev/null | sed -n '/^Macros:/,$p' | tail -n +2 | grep -v '^ $'
    echo "status ${PIPESTATUS[0]}"
done

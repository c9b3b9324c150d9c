# The refusals of the Mk calculators, of "scores &" and of "scores |", each in a run of its
# own: a background run shows the message and the place, and ends with status 255.
export LC_ALL=C
refuse() {
    echo "=== $1"
    "$ZEM" bground "log stdout; proc _mk.dat; macro=; var: x; $1 zzz;" </dev/null \
        | sed '1,/^Macros:/d'
    echo "status ${PIPESTATUS[0]}"
}
refuse "tread (A B (C (D (E (F (G (H (I J))))))));set x mklik[1];"
refuse "tread (A B C (D (E (F (G H I J)))));set x mklik[1];"
refuse "tread (A (B (C (D (E (F (G (H (I J))))))))) * (A (B (C (D (E (F (G (H I))))))));set x implik[2];"
refuse "tread (A (B (C (D (E (F (G (H (I J))))))))) * (A (B (C (D (E (F (G (H I))))))));set x smplik[2];"
refuse "tread (A (B (C (D (E (F (G (H (I J))))))))) * (A (B (C (D (E (F (G (H I))))))));scores | 2;"
refuse "lset gstatespace 2; set x mklik[0];"
refuse "lset sprior empirical; set x smplik[0];"
refuse "lset sprior empirical; set x simplik[0];"
refuse "ccode + 1; set x simplik[0];"
refuse "ccode + 1; set x mplik[0];"
refuse "ccode ] .; set x mklik[0];"
refuse "ccode ] .; set x smplik[0];"
refuse "set x fixlik[0];"
refuse "set x fixlik[0 x];"
refuse "set x mklik[3];"

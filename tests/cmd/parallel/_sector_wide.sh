# Sourced by the sector tests. sector_wide_data KIND: the 56 taxa of Loconte 1991 with one more
# character, on the standard output: "w12" of 12 states, "w20" of 20 states (each taxon the
# next state, round), "cont" a continuous one (in a block of its own before the others).
sector_wide_data() {
    awk -v kind="$1" '
    NR == 1 { print "nstates 32;"; next }
    $1 == "104" && $2 == "56" { print 105, 56; next }
    NF == 2 && $1 != ";" && $1 !~ /^'"'"'/ {
        i = n++
        if (kind == "cont") { cont[i] = $1 " " (i * 37 % 23) "." (i * 7 % 10); rows[i] = $0; next }
        print $0 substr("0123456789ABCDEFGHIJ", i % (kind == "w12" ? 12 : 20) + 1, 1); next
    }
    $1 == ";" && kind == "cont" {
        print "&[cont]"; for (i = 0; i < n; ++i) print cont[i]
        print "&[num]"; for (i = 0; i < n; ++i) print rows[i]
    }
    { print }' _sector_loconte56.dat
}

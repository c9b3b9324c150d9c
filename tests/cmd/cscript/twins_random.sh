# A fixed-seed slice of the random cross-check of the macro language's named expressions
# against their twins in the script library (tests/xcheck/xcheck_twins.py; scripts/xcheck-twins
# runs it long): random data of every discrete kind and continuous characters, inactive taxa and
# characters, implied and extended implied weighting, random trees; every value alike in both.
export LC_ALL=C
python3 "$CMD_TESTS/../xcheck/xcheck_twins.py" --zem "$ZEM" --seed 1 --cases 12 --names 20 --jobs 2

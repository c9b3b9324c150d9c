# A slice of the random check of run files whose lines fall across the edges of the blocks
# they are read in (tests/xcheck/macro_block_edges.py; tests/xcheck/long_run.sh runs it long).
export LC_ALL=C
command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }
python3 "$CMD_TESTS/../xcheck/macro_block_edges.py" "$ZEM" --cases 3 --seed 1

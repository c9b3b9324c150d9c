# A command file that cannot be read is refused, never read as an empty or a shorter file: a
# folder given to "procedure" or "run", or named by a command word with the suffix ".run",
# gives "Can't open"; a read that fails (here at the start of the file) gives "Error reading
# file". Each refusal is an error, so the background run ends after it (status 255).
export LC_ALL=C
mkdir -p somedir word.run
for cmds in 'proc somedir;' 'run somedir;' 'word;' 'proc somedir/;' 'proc /proc/self/mem;'; do
    echo "== $cmds"
    "$ZEM" bground "log stdout; $cmds quote not reached; zzz;" </dev/null |
        grep -v -e '^ *\^ *$' -e '^ *$'
    echo "status ${PIPESTATUS[0]}"
done

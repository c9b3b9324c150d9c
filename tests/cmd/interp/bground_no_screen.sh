# In the background nothing reaches the screen. What a C-script writes to its standard output
# or error (the printf family, puts, putchar, fputs, fwrite, write, perror) goes to the log in
# order with the program's own output, and an error inside a macro loop leaves no progress
# line to clear. The log is a file here: both standard streams must stay empty.
export LC_ALL=C
cat >_io.c <<'END'
void main() {
    printf("printf %d\n", 1);
    fprintf(stdout, "fprintf to stdout\n");
    fprintf(stderr, "fprintf to stderr\n");
    puts("puts");
    putchar('p');
    putchar('\n');
    fputs("fputs to stderr\n", stderr);
    fwrite("fwrite\n", 1, 7, stdout);
    fputc('f', stdout);
    putc('\n', stdout);
    write(1, "write to 1\n", 11);
    write(2, "write to 2\n", 11);
    errno = 2;
    perror("perror");
}
END
"$ZEM" bground "log _run.log; macro=; quote before; runc _io.c; quote after;
    loop 1 3 set x nosuch; stop zzz;" </dev/null >_out.txt 2>_err.txt
echo "status $?"
echo "standard output: $(wc -c <_out.txt) bytes, standard error: $(wc -c <_err.txt) bytes"
cat _run.log

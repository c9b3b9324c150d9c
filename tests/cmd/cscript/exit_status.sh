# The status given to exit() is the exit status that follows the script: the macro expression
# "exstatus" and the next script's predefined exstatus give 3. A quote reference names a
# variable by number, so 'exstatus' shows variable 3 (77 here), not the status; a run file's
# "return" value reaches the next script the same way.
printf 'void main() { printf("leaving\\n"); exit(3); printf("never\\n"); }\n' >_exit3.c
printf 'void main() { printf("status %%g\\n", exstatus); }\n' >_status.c
printf 'return 5;\n' >_return5.run
"$ZEM" bground "log stdout; macro=; var: a b c d; set 3 77; runc _exit3.c; set a exstatus;
    quote expression 'a', variable 3 by quote 'exstatus'; runc _status.c; proc _return5.run;
    runc _status.c; zzz;" </dev/null 2>/dev/null | grep -e '^leaving' -e '^never' -e '^expression' -e '^status'

# "mxram *" refuses a proportion that is missing, zero or does not start with a digit; each
# refusal ends the background run with status 255 before the commands after it.
for option in '*0' '*0.0' '* x' '*' '*.5'; do
    "$ZEM" bground "log stdout; mxram $option; quote not reached; zzz;" </dev/null
    echo "status $?"
done

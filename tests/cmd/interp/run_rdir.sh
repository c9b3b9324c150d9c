# A word that is no command but names a ".run" file runs that file: first from the current
# folder, then from the folder set by "rdir" (which adds the final "/" when it is missing,
# and takes one that is there as it stands). A file in neither place leaves the word unknown.
mkdir -p lib
printf 'quote frob from the current folder;\n' >frob.run
printf 'quote zork from the run folder;\n' >lib/zork.run
"$ZEM" bground 'log stdout; frob; rdir lib; zork; rdir ./lib/; zork; rdir nowhere; zork; zzz;' </dev/null
echo "status $?"

# At a terminal an error ends only the command: a "force" that fails part-way leaves no
# constraints at all (the listing shows "const - ;" and they cannot be switched on), and a
# search under constraints discards the stored tree that breaks them and keeps only trees
# that hold them. Runs ZEM at a real terminal (tmux, on a socket of its own); the log goes to
# the standard output, which is kept in a file.
. "$CMD_TESTS/_tmux_session.sh" force

wait_for '^zem\*>'
type_command 'log stdout'
type_command 'proc _eight.dat'
wait_for '^Matrix (4x8'
type_command 'taxname ='
type_command 'force +[Ant Bee] = (Ant (Bee Cat))'
wait_for 'tree-constraints'
type_command 'constrain ='
type_command 'force +[Bee Cat] -[Dog Eel] +[Fox Gnu]'
wait_for '^Must define all positive'
type_command 'force'
wait_for '^const - ;'
type_command 'constrain ='
wait_for '^Cannot activate constraints'
type_command 'tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant (Bee Dog) (Cat Eel) (Fox Gnu Hen))'
wait_for 'trees read'
type_command 'force +[Bee Cat]'
wait_for 'positive constraints'
type_command 'constrain ='
type_command 'mult'
wait_for 'Constraints enforced during search'
type_command 'constrain -'
type_command 'tplot'
wait_for '^Tree 1:'
quit_session
# The search's table row shows the clock seconds it took (whole seconds: it may end in the next).
sed -E 's/ [0-9]+:[0-9]{2}:[0-9]{2}    / H:MM:SS    /' "$out"

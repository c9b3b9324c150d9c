# "edit" at a real terminal (tmux, on a socket of its own): the orders are typed one line at a
# time at the "from[root]/to>" prompt; an order that fails ends the editing with the changes
# made so far kept and the tree renumbered, and the prompt comes back for commands.
. "$CMD_TESTS/_tmux_session.sh" edit 40

# Types a line; a ";" that ends it is escaped so that tmux does not take it as its own
# separator.
type_line() {
  local text=$1
  [ "${text%;}" != "$text" ] && text="${text%;}\\;"
  tm send-keys -t zem -l "$text"
  tm send-keys -t zem Enter
}

wait_for '^zem\*>'
type_line 'log stdout; proc _ten_taxa.dat; tread (((A B) (C (D E))) ((F G) (H I)));'
wait_for '1 trees read'
type_line 'edit 0 ='
wait_for '^from\[root\]/to>'
type_line '4 12'
wait_for '^from\[root\]/to>' 2
type_line '0 99'
wait_for 'does not belong to'
type_line 'tplot *;'
wait_for "set of 1 trees"
quit_session
cat "$out"

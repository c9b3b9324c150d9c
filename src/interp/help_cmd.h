// The "help" command and its listing helpers.
#pragma once

namespace zem {

void cmd_help();
void help_by_topic();
// Shifts the text right inside its own buffer so that it ends at the given width, blanks in
// front; a text of that width or more stays as it is.
void pad_left(int width, char* text);
void print_topics_label(int flag);

}  // namespace zem

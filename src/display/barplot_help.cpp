// The help text of the "barplot" macro command, which the bar-plot code keeps beside itself.
// Until the bar plots are built it says only what the command will do.
#include "display/display.h"
#include "interp/output.h"

namespace zem {

void barplot_help() {
    print_strings("    draw bar plots and heat maps of user arrays into an SVG file \n",
                  "    (not available in this version): \n",
                  "    open xxx      create file xxx and the frames of its graph(s) \n",
                  "    plot ...      draw bars from user arrays \n",
                  "    close         finish the file and close it \n");
}

}  // namespace zem

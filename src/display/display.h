// Tree display settings and the SVG file closed at exit.
#pragma once

namespace zem {

extern unsigned char nakedtree;
extern int narrow_tree;
void close_svg_file_at_exit();

}  // namespace zem

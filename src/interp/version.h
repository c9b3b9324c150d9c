// The version banner ("vversion", and the interactive start).
#pragma once

namespace zem {

constexpr const char* ZEM_VERSION = "1.6";
constexpr const char* ZEM_RELEASE = "June 2025";

void cmd_vversion();
void print_version_banner();

}  // namespace zem

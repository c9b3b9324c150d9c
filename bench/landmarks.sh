#!/usr/bin/env bash
# Builds bench_landmarks (bench/landmarks.cpp) and times, on the 50 ape skulls of
# tests/data/lm_apes50.dat (8 landmarks in 2-D) and the first tree of
# tests/oracle/landmark_apes50.tre, the landmark data preparation under implied weighting
# (default minima included) and one landmark score of the tree: median wall and CPU
# milliseconds and mean CPU milliseconds over 21 runs. Goals: at most 10 ms per score, 100 ms
# per preparation.
# Usage: bench/landmarks.sh [build folder] [repetitions]
set -euo pipefail
target=bench_landmarks
source "$(dirname "$0")/bench_setup.sh"
cd "$here"
"$build/$target" tests/data/lm_apes50.dat tests/oracle/landmark_apes50.tre "${2:-21}" 2>/dev/null

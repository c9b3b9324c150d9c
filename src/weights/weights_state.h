// The weighting settings and the tables of extended implied weighting that other layers read,
// declared with the engine that scores with them. Declarations only; weights/ defines them.
#pragma once
#include "engine/weighting_state.h"

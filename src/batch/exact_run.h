// The exact solve of a batch run: the wall map for any side, the solve with its progress
// on a terminal, and what to say when it fails.
#pragma once
#include <string>

#include "exact/lowest_states.h"

// The potential sampled onto the side by the window's import rule; on failure returns
// false with the window's message for the file.
bool LoadExactWalls(const std::string& potential, int nSide, LatticeWalls& walls, std::string& message);

// Solves for K states. While it runs longer than a second and stderr is a terminal, one
// line there tells the stage (factorising, then states converged k/K); it is cleared
// at the end.
ExactResult RunExact(const LatticeWalls& walls, int nEigen, ExactStates& states);

std::string ExactFailureText(ExactResult result);

// The drill from the banner to the last test.
#pragma once

namespace drill {

/// Runs the whole dialogue on standard input and output: banner, name, bound,
/// then tests of ProblemsPerTest problems until the player declines another.
/// Returns at once when input ends. Returns the exit status, 0. Standard output
/// should have been set up with console::prepareOutput.
int runDrill();

}  // namespace drill

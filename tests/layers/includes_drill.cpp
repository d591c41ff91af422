// Compiled by the layer tests: builds only where the drill's headers are seen.
#include "drill/problem.h"

int main() { return drill::ProblemsPerTest == 20 ? 0 : 1; }

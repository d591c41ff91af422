// Compiled by the layer tests with one header of a stage of plinkor-history
// (QUILLFEN_STAGE_HEADER): builds only where that stage's headers are seen.
#include QUILLFEN_STAGE_HEADER

int main() { return 0; }
